// Large pages for a process that builds one large model and then exits
// (`korvanix render`): on this machine class a first touch of a fresh 4 KiB
// page costs 10 to 35 µs, and a movie of 20,000 shapes touches 8,000 of
// them. llMemPreferLargePages makes the heap grow by a large reserve of
// address space that is never given back while the process runs, takes
// blocks of up to 64 MiB from that heap instead of separate mappings, and
// marks the reserve for transparent huge pages (where the system allows
// them: /sys/kernel/mm/transparent_hugepage/enabled "madvise" or "always"),
// so that a first touch maps 2 MiB at once. Peak memory then rises in steps
// of up to 2 MiB. Call it once, before the work, from a process that owns
// its heap (never from a library's caller or a long-running server).
#pragma once

// 1 when the reserve was marked, 0 when the system refused (the heap then
// works as before, with the larger steps).
int llMemPreferLargePages();
