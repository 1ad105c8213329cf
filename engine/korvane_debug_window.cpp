// The debug overlay: the session's log shown over frame 0 of the movie.
#include <cmath>

#include "engine/data_store.h"
#include "engine/korvane.h"
#include "foundation/string_functions.h"
#include "movie/movie_clip.h"

namespace {

// Red bold text 95 percent of the stage wide, holding the log (inserted
// XML-escaped when the markup is expanded).
constexpr const char16_t kOverlayMarkup[] =
    u"<Text color=\"#ff0000\" fontSize=\"13\" style=\"bold\" width=\"{= media.width / 20 * 0.95 }\">"
    u"{&__korvaneLogText}</Text>";

// The overlay shows at most this much of the log (cut at a line end), so
// that a log full of long records costs no more than a screenful of text.
constexpr uint32_t kOverlayLogChars = 16384;

constexpr const char16_t* kOverlayName = u"korvaneDebugWindow";
constexpr const char16_t* kOverlaySource = u"*/Korvane Window";

}  // namespace

const char16_t* KorvaneBuiltInOverlayMarkup() { return kOverlayMarkup; }

int KorvaneClass::AddDebugWindow(int family)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    if (!IsFamilyType(family)) return 0;
    korvaneoutputslot& slot = slots[family];
    if (slot.overlayid != -1) return 0;

    double debug = 0;
    int byDebug = store->GetVarDouble(u"media.debug", &debug) && std::floor(debug) != 0;
    if (!byDebug) {
        const char16_t* logto = store->GetVarString(u"system.logto");
        if (logto && !llStrStrInsensitiveW(logto, u"media")) return 0;
    }
    scratch.mclear();
    env.FinishLog();
    env.DumpLog(&scratch);
    if (!byDebug && scratch.position == 0) return 0;
    if (scratch.position / 2 > kOverlayLogChars) {
        const char16_t* text = reinterpret_cast<const char16_t*>(scratch.mgetstartpointer());
        uint32_t end = kOverlayLogChars;
        while (end > 0 && text[end - 1] != u'\n') end--;
        scratch.mtruncate(end * 2);
        const char16_t more[] = u"...\n";
        scratch.mwrite(more, 8);
    }
    if (!scratch.mputwc(0)) return 0;
    store->SetVarString(u"__korvaneLogText", reinterpret_cast<const char16_t*>(scratch.mgetstartpointer()));
    scratch.mclear();

    uint32_t savedFrame = root->currentFrame;
    root->GotoFrame(0, 0);
    const FamilyInfo& info = GetFamilyInfo(family);
    int32_t families = int32_t(1) << family;
    int id = -1;
    if (info.debugTemplate) {
        char16_t path[kPathChars];
        if (llStrLenW(bindirectory) + llStrLenW(info.debugTemplate) < kPathChars) {
            llStrCopyW(path, bindirectory);
            llStrCatW(path, info.debugTemplate);
            id = LoadMediaClip(path, kOverlayName, 0, families);
        }
    }
    if (id < 0 && info.builtInOverlay)
        id = ParseMMLClip(kOverlayMarkup, sizeof(kOverlayMarkup), kOverlayName, 0, families, kOverlaySource);
    if (id >= 0) slot.overlayid = id;
    root->GotoFrame(savedFrame, 1);
    return 0;
}
