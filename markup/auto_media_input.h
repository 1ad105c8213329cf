// AutoMediaInputClass: the markup input of documents that may hold the
// generator tags. The factories make it for the include flag
// MEDIA_GENERATORS (templates, includes, clip files and inline clips, the
// markup of <InjectData>); generated markup itself is parsed by a plain
// MMLMediaInputClass, so generators never nest.
//
// Each generator tag turns a data set into markup text: <AutoMedia> one
// element per row (any tag, <Text> by default), <AutoImage> and
// <AutoMovieClip> placements of characters, images and clip files, <Chart>
// the templates of a chart type expanded with the chart's variables. The
// text is parsed into a new movie clip, which is placed with the generator
// element's own placement attributes (depth, pos and transform, instance;
// an id becomes the clip's export name). Errors in the data are logged and
// the clip is made from what could be written; only a clip that cannot be
// made, registered or parsed fails the tag and with it the document.
#pragma once

#include <cstdint>

#include "markup/mml_media_input.h"

class MFileClass;

// The kinds of ParseAutoMedia.
enum AutoMediaKind : int {
    AUTO_MEDIA = 1,      // <AutoMedia>
    AUTO_IMAGE = 2,      // <AutoImage>
    AUTO_MOVIECLIP = 3,  // <AutoMovieClip>
};

class AutoMediaInputClass : public MMLMediaInputClass {
public:
    AutoMediaInputClass() = default;
    ~AutoMediaInputClass() override = default;

    // The inherited tags first; then, for an element the table does not
    // know, the generator tags: 1 done, -1 failed. Anything else stays 2.
    int DispatchTag(const char16_t* name) override;
    // The inherited table's names and the generator tags.
    int KnowsTag(const char16_t* name) override;

    // <AutoMedia>, <AutoImage>, <AutoMovieClip>: 1, or 0 when the clip
    // cannot be made, registered or parsed (logged).
    int ParseAutoMedia(int kind);
    // The generated text of <AutoMedia> and of <AutoImage> / <AutoMovieClip>,
    // appended to out with a terminator. 1, also after a logged error in the
    // attributes or the data (the text then holds what was written); 0 only
    // when memory runs out.
    int BuildAutoMedia(MFileClass* out);
    int BuildAutoImage(MFileClass* out, int kind);

    // <Chart>: as ParseAutoMedia.
    int ParseChart();
    // The chart's text: the chart type's templates expanded with the chart
    // variables (markup/tag_chart.cpp). Results as BuildAutoMedia.
    int BuildChart(MFileClass* out);
    // length * (value - min) / (max - min); on a logarithmic axis with the
    // logarithms, a value, min or max not above 0 taken as 0.0001. 0 when
    // the axis has no length (min and max the same) or the result would not
    // be finite.
    static double ChartScaleValue(int logarithmic, double value, double min, double max, double length);

private:
    // Parses generated text (terminated; its block is taken) into a new clip
    // and places it with the element's attributes. noClip and noEntry are
    // the out-of-memory sites of the clip and of its dictionary entry (they
    // name the tag); 1, or 0 after a logged failure.
    int PlaceGeneratedClip(MFileClass& text, const char16_t* sourceName, const char16_t* noClip,
                           const char16_t* noEntry, int parseCode, const char16_t* parseFailed);
};
