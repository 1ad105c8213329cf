// <Origin pos delta> ... </Origin>: the point added to the position of every
// timeline placement.
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"

namespace {

int32_t AddSaturated(int32_t a, int32_t b)
{
    // The 64-bit sum cannot overflow. The result is clamped: INT32_MAX plus 1 stays INT32_MAX.
    const int64_t sum = int64_t(a) + b;
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : int32_t(sum));
}

}  // namespace

int MMLMediaInputClass::ParseOrigin()
{
    // Only an element with content saves the old origin for ParseOriginEnd to restore. An empty
    // <Origin/> changes the origin with nothing saved.
    if (reader->HasContent()) {
        const int32_t saved[2] = {originx, originy};
        originstack.mseek(originstack.size);
        if (originstack.mwrite(saved, sizeof(saved)) != sizeof(saved)) {
            ReportOutOfMemory(u"Origin");
            return 0;
        }
    }
    const MMLTableAttributes attributes(reader, MMLOriginAttributes());
    float x, y;
    // pos replaces the origin, delta adds to it, and neither resets it to 0. With a scale of 20,
    // delta 10,5 adds 200,100.
    if (attributes.Pair(MMLOriginKey::pos, &x, &y) == 3) {
        originx = llRoundToInt32(double(x) * scale);
        originy = llRoundToInt32(double(y) * scale);
    } else if (attributes.Pair(MMLOriginKey::delta, &x, &y) == 3) {
        originx = AddSaturated(originx, llRoundToInt32(double(x) * scale));
        originy = AddSaturated(originy, llRoundToInt32(double(y) * scale));
    } else {
        originx = 0;
        originy = 0;
    }
    return 1;
}

int MMLMediaInputClass::ParseOriginEnd()
{
    int32_t saved[2];
    // With no saved origin, the warning is the only effect and the origin stays as it is.
    if (!MMLPopSaved(&originstack, saved, sizeof(saved))) {
        ReportError(MML_WARNING, kEndOriginMismatchCode, u"Mismatched </Origin> tag");
        return 1;
    }
    originx = saved[0];
    originy = saved[1];
    return 1;
}
