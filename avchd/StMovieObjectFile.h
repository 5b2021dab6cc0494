#pragma once
// The movie object file ("MOVIEOBJ.BDM"): the first-playback object, one object per title that plays
// its playlist and goes on to the next title, and the top-menu object.
#include "avchd/DatabaseOutput.h"
#include "avchd/Uimsbf.h"

struct ST_MOVIE_OBJECT_FILE {
  U16 numberOfMovieObjects;  // playlists + 2

  static void write(DatabaseOutput& out, const ST_MOVIE_OBJECT_FILE& record);
};
