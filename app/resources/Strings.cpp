/*
 * Holds the wizard's English texts as a constant table that HalvomendRsrcString searches from the
 * top. The first row with the wanted id wins, so a second row with the same id would never be
 * reached, and an id in a gap, such as 10206, gives null. The caller receives a pointer to the
 * literal itself, which lasts as long as the module is loaded and must not be freed. Some texts
 * stand under two ids, such as "Drive" under 10140 and 10145, so changing one leaves the other.
 * Leading spaces, as in " min", are part of the text.
 */
#include "app/resources/Strings.h"

// The English texts of the wizard, by string id, in id order.
const StringEntry kStrings[] = {
    // Captions and buttons
    {10100, "Halvomend"},
    {10102, "Libraries and plug-ins:"},
    {10112, "Start"},
    {10113, "Cancel"},
    {10114, "< Back"},
    {10115, "Next >"},
    {10116, "Save"},
    {10117, "Browse..."},
    {10118, "OK"},
    {10119, "Refresh"},
    {10120, "Close"},
    {10121, "Play"},
    {10122, "Stop"},

    // Attention dialog and welcome page
    {10128, "Halvomend gets back the photos and movies that were deleted from your camera's memory card, "
            "or lost when the card was damaged or formatted."},
    {10129, "Stop using the card now. Do not take new pictures with it, do not copy anything onto it and "
            "do not format it: every new file can overwrite the ones you want back."},
    {10130, "Halvomend only reads the card. Nothing on it is changed while the wizard looks for your files."},
    {10131, "Save the files you get back on your computer, never on the card you are rescuing."},
    {10132, "Leave the card in the reader until the wizard has finished. Taking it out during the scan "
            "stops the rescue."},
    {10133, "A file that was partly overwritten may come back damaged. In the list of found files, damaged "
            "pictures are shown on a grey tile."},
    {10134, "Do not show this message again"},
    {10135, "Please read this before you start:"},
    {10136, "Welcome to the rescue wizard"},
    {10137, "Put the memory card into your card reader, then click Next."},

    // Drive selection and confirmation pages
    {10138, "Choose the memory card"},
    {10139, "Drives:"},
    {10140, "Drive"},
    {10141, "Capacity"},
    {10142, "Check the card, then start the scan"},
    {10143, "Click Start to scan the card. The scan only reads it."},
    {10144, "Capacity"},
    {10145, "Drive"},
    {10146, "Expected time"},
    {10147, " min"},
    {10148, " s"},

    // Progress page
    {10149, "Scanning the card"},
    {10150, "Files found"},
    {10151, "Expected time"},
    {10152, "Elapsed time"},

    // Result list page
    {10153, "Tick all"},
    {10154, "Clear all"},
    {10155, "Total size"},
    {10156, "Files ticked"},
    {10157, "Tick the files you want to save"},
    {10158, "Name"},
    {10159, "Size"},
    {10160, "Found by"},

    // Destination and finish pages
    {10161, "Choose where to save the files"},
    {10162, "Folder to save into:"},
    {10163, "Files saved"},
    {10164, "Name of the new folder:"},
    {10165, "Your files have been saved."},
    {10166, "No files could be recovered from the card."},
    {10167, "Show the saved files when the wizard closes"},
    {10168, "An error stopped the saving. The files saved before it are in the destination folder."},
    {10169, "The rescue was cancelled. Any files saved before that are in the destination folder."},

    // Menu
    {10176, "&File"},
    {10177, "&Help"},
    {10178, "E&xit"},
    {10179, "&Help"},
    {10180, "&About Halvomend"},
    {10181, "&View"},
    {10182, "&Preview in a separate window"},
    {10183, "&Large icons"},
    {10184, "&Details"},
    {10185, "&Rename"},

    // Messages
    {10200, "Halvomend is already running."},
    {10201, "No memory card was found. Put the card into the reader and click Refresh."},
    {10202, "The card could not be scanned. Check that it is still in the reader and try again."},
    {10203, "Choose a folder to save the files into."},
    {10204, "Type a name for the new folder."},
    {10205, "The files cannot be saved in this folder. Choose another folder or another name."},
    {10207, "The folder could not be created."},
    {10208, "Do not save the files onto the card you are rescuing: that can overwrite the files you want "
            "back. Choose a folder on another drive."},
    {10209, "There is not enough free space in the chosen folder for the ticked files."},
    {10211, "A file could not be saved."},
    {10212, "The scan was stopped. The files found so far are listed."},
    {10213, "Do you want to stop the rescue? The files you have not saved yet will not be saved."},
    {10215, "Saving was stopped."},
    {10216, "Choose the memory card in the list."},
    {10217, "Please do not remove the card while this runs."},
    {10218, "No file is ticked. Do you want to finish without saving any file?"},
    {10219, "This folder does not exist:"},
    {10220, "Do you want to create it?"},
    {10221, "The drive is not ready. Check that the card is in the reader."},
    {10222, "A name cannot contain any of these characters: \\ / : * ? \" < > |"},
    {10223, "Files cannot be saved onto a CD, a DVD or a network drive. Choose a folder on a disk of this "
            "computer."},
    {10224, "The destination disk is full or cannot be written. The files saved so far are kept."},
    {10225, "The preview could not be made: the disk of the temporary folder is full or cannot be written."},
    {10226, "There is not enough free space for the wizard's work files. Free at least 256 MB on the disk "
            "of the temporary folder, then start again."},
    {10228, "The name contains characters that cannot be used."},
    {10229, "The name is too long: a name with its extension can have at most 127 characters."},
    {10230, "DejaVu Sans"},
    {10231, "10"},
    {10232, "This version of the system is not supported."},
    {10233, "Movies of AVCHD camcorders (.MTS files) are looked for as well. This makes the scan take about "
            "twice as long."},
    {10234, "Skip the movie search (faster)"},
    {10235, "Movies were saved with a rebuilt AVCHD folder, and 3D pictures (.MPO) in a folder named MPO."},
    {10236, "About these folders"},
    {10237, "The path of the new folder is too long. Choose a shorter folder or name:"},
    {10238, "The AVCHD folder could not be built: the destination disk is full or cannot be written."},
    {10239, "Movies"},
};

// Counts the rows from the array itself, so adding or removing a text needs no second edit. It has
// to stand in the file that defines the table, because the header declares kStrings without a
// bound and sizeof cannot work on that. If a row takes 16 bytes, 100 rows give 1600 / 16 = 100.
// The lookup loop stops at this count, as the table has no end marker. Both constants are visible
// to other files only because the included header declares them extern; a const at namespace scope
// is otherwise private to its file in C++.
const std::size_t kStringCount = sizeof(kStrings) / sizeof(kStrings[0]);
