// The engine's road into the markup subsystem: files (markup or Flash
// movies) and documents held in memory, parsed into a target clip. The
// markup subsystem provides the adapters to its media factories.
#include "korvane/korvane.h"
#include "korvane/engine_markup_road.h"

const KorvaneMarkupRoad* KorvaneDefaultMarkupRoad() { return MarkupRoadForEngine(); }
