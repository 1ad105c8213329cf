// VideoImportClass: the frame import of the <Video> tag. It works on the
// markup input that reads the tag, through the host the tag fills in
// (movie/markup_element_host.h: the reader, dictionary, target clip,
// environment and the placement of <Place>): the source chosen by the file's media type is opened, and
// every video frame that falls on a movie frame becomes a bitmap shown by a
// shape, placed at one depth of the target clip and replaced frame by
// frame. In the root clip each frame after the first also frees the bitmap
// of the frame before it (a FreeCharacter tag), so a player keeps one
// picture at a time.
//
// Frames are encoded as they are imported and their pixels let go: what a
// long video keeps in memory is its encoded frames, never its pictures.
#pragma once

#include <cstdint>

class MarkupElementHost;
class VideoSourceClass;

// The most movie frames one video fills.
constexpr uint32_t kMaxVideoMovieFrames = 16000;

class VideoImportClass {
public:
    explicit VideoImportClass(MarkupElementHost& host);

    // Chooses the source by media type (GIF, AVI, anything else through the
    // QuickTime role), opens it and imports its frames. An AVI file that
    // gives no frames is tried again as a QuickTime movie when nothing was
    // added. 1 the frames were imported, 0 not.
    int OpenSource(int32_t mediaType, const char16_t* path);
    // Imports the frames of an open source into the target clip from its
    // current frame; the cursor is back at the end of that frame afterwards
    // whatever happens. 1, or 0 on failure (frames imported before it stay).
    int EncodeFrames(VideoSourceClass* source);

    // Bitmaps added so far.
    uint32_t BitmapsAdded() const { return added; }
    // The movie frame (from the first frame of the video) of the video's
    // end; -1 before an import.
    int64_t LastFrame() const { return lastFrame; }
    // 1 when the opened file holds a sound track.
    int SoundTrack() const { return soundTrack; }

private:
    int Attempt(VideoSourceClass* source, const char16_t* path);

    MarkupElementHost& host;
    uint32_t added;
    int64_t lastFrame;
    int soundTrack;
};
