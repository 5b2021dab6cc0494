#pragma once
// Where a picture is drawn in a box (a 60 x 45 thumbnail tile, the preview control): scaled by the
// smaller of box / picture along each side, so that the whole picture shows with its aspect kept,
// then by factor (a damaged picture is drawn at half size), and centred. As the tiles and the
// preview have always placed it: x and y are trunc(W - width) / 2 and trunc(H - height) / 2 with
// the unrounded width and height, which are then truncated. No side is taken, or drawn, below one
// pixel, so that a damaged picture of one pixel still shows.
#include "app/ui/Types.h"

ui::Rect FitPicture(ui::Size picture, ui::Size box, double factor = 1.0);
