// Control records: the entries of a movie clip's timeline.
#pragma once

#include <cstdint>

#include "foundation/color.h"
#include "foundation/geometry.h"
#include "movie/clip_actions.h"
#include "movie/sound_info.h"

class MovieObjectClass;

enum ControlRecordType : uint32_t {
    CONTROL_PLACE = 1,
    CONTROL_REMOVE = 2,
    CONTROL_REF = 3,         // define the character without placing it
    CONTROL_SHOW_FRAME = 4,  // ends a frame
    CONTROL_LABEL = 5,
    CONTROL_AUDIO = 16,
    CONTROL_EXPORT = 40,
};

// Which PLACE fields are meaningful.
enum PlaceFlags : uint32_t {
    PLACE_ID = 0x1,
    PLACE_NAME = 0x2,
    PLACE_MATRIX = 0x4,
    PLACE_CXFORM = 0x8,
    PLACE_MOVE = 0x20,  // change the character already at the depth
    PLACE_RATIO = 0x40,
    PLACE_CLIP_DEPTH = 0x80,
    PLACE_CLIP_ACTIONS = 0x100,
};

enum AudioType : uint32_t {
    AUDIO_TYPE_EVENT = 0,         // an event sound started with the sound info
    AUDIO_TYPE_STREAM = 2,        // the head of a streaming sound
    AUDIO_TYPE_STREAM_FRAME = 3,  // one frame's block of a streaming sound
};

// The fields in an order that leaves no padding (88 bytes: a movie may
// place many thousands of characters).
struct PlaceRecord {
    uint32_t flags;  // PlaceFlags
    uint32_t depth;
    uint32_t id;
    uint32_t ratio;
    MovieObjectClass* object;     // the placed character (not owned) or null
    char* instanceName;           // owned 8-bit text or null
    ClipActionList* clipActions;  // owned header, or null
    Matrix matrix;
    ColorTransform cxform;
    uint32_t clipDepth;
};

// The largest field (either sign) of a placement's matrix that a movie
// holds: a translation in twips, a factor in 16.16 fixed point. The writer
// writes a field beyond it at this edge.
constexpr int32_t kPlaceMatrixFieldMax = 0x3fffffff;

struct RemoveRecord {
    uint32_t depth;
    uint32_t idGiven;
    uint32_t id;
};

struct RefRecord {
    uint32_t id;
};

struct LabelRecord {
    char* label;     // owned 8-bit text
    int32_t anchor;  // -1 none, else the byte written after the label
};

struct AudioRecord {
    uint32_t id;         // character id of a sound
    uint32_t audioType;  // AudioType
    SoundInfo info;      // the envelope is owned by the record
};

struct ExportRecord {
    uint32_t id;
    char* exportName;  // owned 8-bit text or null
};

// A fixed-size record; type selects the member of the union.
struct ControlRecord {
    uint32_t type;  // ControlRecordType
    union {
        PlaceRecord place;
        RemoveRecord remove;
        RefRecord ref;
        LabelRecord label;
        AudioRecord audio;
        ExportRecord exportAsset;
    };
};

// Frees what the record owns (names, label, clip actions with their header,
// the sound envelope) and leaves the pointers null.
void FreeControlRecord(ControlRecord* record);
