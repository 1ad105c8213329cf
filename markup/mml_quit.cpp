// <Quit/>: ends the parse of the current document (the dispatcher stops
// after the handler); an including document goes on.
#include "engine/log_codes.h"
#include "markup/mml_media_input.h"

int MMLMediaInputClass::ParseQuit()
{
    RefusedInButton(MML_WARNING, kQuitInButtonCode, u"Quit/");
    return 1;
}
