// <Button type> ... </Button> and <State type> ... </State>: a button is
// defined by the placements between its tags, each in the states the
// current <State> names, then placed like <Place> with the attributes of its
// start tag.
#include <new>

#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/button.h"
#include "movie/dictionary.h"

namespace {

constexpr uint32_t kAllStates = BUTTON_STATE_UP | BUTTON_STATE_OVER | BUTTON_STATE_DOWN | BUTTON_STATE_HIT;

}  // namespace

int MMLMediaInputClass::ParseButton()
{
    if (currentbutton) {
        ReportError(MML_WARNING, kButtonInButtonCode,
                    u"Buttons cannot be defined inside other buttons. Please define the button at root "
                    u"and use a <Place> tag instead of the <Button> tag");
        return 1;
    }
    // A failed allocation returns 0, which ends the parse; a misplaced tag returns 1.
    ButtonClass* button = new (std::nothrow) ButtonClass();
    if (!button) return 0;
    // "menu" anywhere in type, ignoring case, sets trackAsMenu.
    if (const char* type = MMLTableAttributes(reader, MMLButtonAttributes()).TextA(MMLButtonKey::type))
        if (llStrStrInsensitiveA(type, "menu")) button->trackAsMenu = 1;
    const int32_t savedOrigin[2] = {originx, originy};
    originstack.mseek(originstack.size);
    // The reader keeps the start tag for ParseButtonEnd, and the origin is saved so it can be
    // restored there. If either fails, the button is freed.
    if (!reader->Push() || originstack.mwrite(savedOrigin, sizeof(savedOrigin)) != sizeof(savedOrigin)) {
        delete button;
        ReportOutOfMemory(u"Button");
        return 0;
    }
    currentbutton = button;
    buttontag = *reader->Top();
    unclosedreported = 0;
    // Button placements reuse the timeline's layout settings but start at 0,0. The origin is reset
    // too, so they are laid out in the button's own space.
    buttonlayout = timelinelayout;
    buttonlayout.cursorx = buttonlayout.cursory = 0;
    buttonlayout.startx = buttonlayout.starty = 0;
    // Placements go into all four states until a <State> narrows them.
    buttonstates = kAllStates;
    originx = 0;
    originy = 0;
    // <Button/> has no content: it ends here, instead of taking the rest of
    // the document as its states.
    if (!reader->HasContent()) return ParseButtonEnd();
    return 1;
}

int MMLMediaInputClass::ParseButtonEnd()
{
    if (!currentbutton) {
        ReportError(MML_WARNING, kEndButtonMisplacedCode,
                    u"The </Button> tag is not allowed here since no button is being defined");
        return 1;
    }
    int32_t saved[2];
    // The origin that was in force before <Button> comes back, when one was saved.
    if (MMLPopSaved(&originstack, saved, sizeof(saved))) {
        originx = saved[0];
        originy = saved[1];
    }
    ButtonClass* button = currentbutton;
    // The saved <Button> start tag becomes current for its attributes.
    if (!reader->SwapTop()) {
        delete button;
        currentbutton = nullptr;
        buttonstates = 0;
        return 0;
    }
    int32_t id = -1;
    DictionaryEntry* entry = nullptr;
    // A failed dictionary add drops the button and pops the start tag but returns 1, so parsing
    // goes on without the button.
    if (dictionary->Add(button, 0, &id, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
        reader->Pop();
        delete button;
        currentbutton = nullptr;
        buttonstates = 0;
        ReportOutOfMemory(u"Button");
        return 1;
    }
    // currentbutton is cleared before ParsePlace, so the button is placed on the timeline by its
    // new dictionary id with the start tag's attributes. The tag is popped only afterwards.
    currentbutton = nullptr;
    buttonstates = 0;
    ParsePlace(*this, PlacePresetId(id));
    reader->Pop();
    return 1;
}

int MMLMediaInputClass::ParseState()
{
    if (!currentbutton) {
        ReportError(MML_WARNING, kStateMisplacedCode, u"The <State> tag is only allowed inside a <Button> tag");
        return 1;
    }
    const char16_t* type = MMLTableAttributes(reader, MMLStateAttributes()).Untrimmed(MMLStateKey::type);
    // A missing type, or one for which ParseButtonStates gives 0, falls back to all states. The
    // cursor returns to the start, so each state lays out from the same place.
    const int32_t states = type ? ParseButtonStates(type) : 0;
    buttonstates = states ? uint32_t(states) : kAllStates;
    buttonlayout.cursorx = buttonlayout.startx;
    buttonlayout.cursory = buttonlayout.starty;
    return 1;
}

int MMLMediaInputClass::ParseStateEnd()
{
    if (!currentbutton) {
        ReportError(MML_WARNING, kEndStateMisplacedCode, u"The </State> tag is only allowed inside a <Button> tag");
        return 1;
    }
    // After </State>, placements go into all states again.
    buttonstates = kAllStates;
    return 1;
}
