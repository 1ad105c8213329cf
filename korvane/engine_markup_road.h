// The markup subsystem's road as the engine calls it: Include, LoadMedia,
// Load, Create and the debug overlay reach ParseFileMedia and
// ParseMemoryMedia through this table (no default text format: each
// document builds its own from the variables).
#pragma once

struct KorvaneMarkupRoad;

// Pass to KorvaneClass::SetMarkupRoad, or return from
// KorvaneDefaultMarkupRoad.
const KorvaneMarkupRoad* MarkupRoadForEngine();
