// The debug overlay: the session's log shown over frame 0 of the movie.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "engine/data_store.h"
#include "korvane/korvane.h"
#include "foundation/string_functions.h"
#include "movie/media_input.h"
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

// The log as the overlay shows it, without the server's own paths: the
// directories a template names files by become their forms there ("~/" the
// lib directory, "'/" the bin directory, the page's directory nothing), and
// any other absolute path is cut to ".../" and its last name.
std::u16string WithoutServerPaths(std::u16string text, const char16_t* page, const char16_t* lib, const char16_t* bin)
{
    std::pair<std::u16string, std::u16string> known[] = {{lib, u"~/"}, {bin, u"'/"}, {page, u""}};
    std::sort(std::begin(known), std::end(known),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    auto startsPath = [](char16_t before) {
        return before <= 32 || before == u'\'' || before == u'"' || before == u'(' || before == u'=';
    };
    auto endsPath = [](char16_t c) {
        return c <= 32 || c == u'\'' || c == u'"' || c == u')' || c == u',' || c == u';';
    };
    for (size_t at = 0; at < text.size(); at++) {
        if (text[at] != u'/' || (at > 0 && !startsPath(text[at - 1]))) continue;
        const std::pair<std::u16string, std::u16string>* dir = nullptr;
        for (const auto& k : known)
            if (k.first.size() > 1 && text.compare(at, k.first.size(), k.first) == 0 && !dir) dir = &k;
        if (dir) {
            text.replace(at, dir->first.size(), dir->second);
            at += dir->second.size();
            continue;
        }
        size_t end = at;
        while (end < text.size() && !endsPath(text[end])) end++;
        size_t last = text.rfind(u'/', end - 1);
        if (last > at) text.replace(at, last - at + 1, u".../");
    }
    return text;
}

static_assert(uint32_t(INCLUDE_SHOWS_LOG) == MEDIA_SHOWS_LOG);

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
        const char16_t* logto = store->GetVarString(setting::kLogTo.name);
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
    const char16_t* log = reinterpret_cast<const char16_t*>(scratch.mgetstartpointer());
    // A movie goes to whoever asks for it: the server's paths are shown only
    // when the settings ask for them.
    const char16_t* fullPaths = store->GetVarString(setting::kDebugFullPaths.name);
    if (fullPaths && llStrBoolW(fullPaths, 0)) {
        store->SetVarString(u"__korvaneLogText", log);
    } else {
        store->SetVarString(u"__korvaneLogText",
                            WithoutServerPaths(log, basedirectory, env.libdirectory, bindirectory).c_str());
    }
    scratch.mclear();

    uint32_t savedFrame = root->currentFrame;
    root->GotoFrame(0, 0);
    const FamilyInfo& info = GetFamilyInfo(family);
    int32_t families = int32_t(1) << family;
    int id = -1;
    // The overlay shows the log: what its own text would warn of (the
    // characters a template's warning quotes, which the overlay's font may
    // lack as well) is no news of the template, so only its errors are logged.
    if (info.debugTemplate) {
        char16_t path[kPathChars];
        if (llStrLenW(bindirectory) + llStrLenW(info.debugTemplate) < kPathChars) {
            llStrCopyW(path, bindirectory);
            llStrCatW(path, info.debugTemplate);
            id = LoadMediaClip(path, kOverlayName, INCLUDE_SHOWS_LOG, families);
        }
    }
    if (id < 0 && info.builtInOverlay)
        id = ParseMMLClip(kOverlayMarkup, sizeof(kOverlayMarkup), kOverlayName, INCLUDE_SHOWS_LOG, families,
                          kOverlaySource);
    if (id >= 0) slot.overlayid = id;
    root->GotoFrame(savedFrame, 1);
    return 0;
}
