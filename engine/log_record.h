// One record of a session's log.
#pragma once

#include <cstdint>

// Severity bits of a log record.
enum LogFlags : uint8_t {
    kLogError = 1,
    kLogWarning = 2,
    kLogInfo = 4,
};

struct LogRecord {
    char16_t* source;   // owned: the include chain at the time of logging, or null
    int32_t frame;      // the frame the message refers to, -1 for none
    char16_t* message;  // owned, at most 4,095 characters
    int32_t code;       // the message's number
    uint8_t flags;      // LogFlags
};
