// The limits that keep one template's cost bounded whatever it holds, and
// the codes of the messages that report them. Files a template names
// (templates, includes, scripts, variables and data sets) are read only when
// they are regular files of at most system.maxfilesize bytes; one tag holds
// at most system.maxtagtext characters of text. Both are settings (the
// settings file, or a page's own variables), read afresh at each use.
#pragma once

#include <cstdint>

#include "engine/log_codes.h"
#include "engine/system_settings.h"

class EnvStoreClass;
struct TextByteCheck;

// The codes of the messages are in engine/log_codes.h (201 to 214, 221).

// The defaults of the two settings.
constexpr uint64_t kDefaultMaxFileSize = uint64_t(setting::kMaxFileSize.number);  // bytes
constexpr uint32_t kDefaultMaxTagText = uint32_t(setting::kMaxTagText.number);    // characters

// The settings as numbers: a positive number, else the default.
uint64_t InputFileSizeLimit(EnvStoreClass* env);
uint32_t TagTextLimit(EnvStoreClass* env);

// The first bytes of the file, into out, when it may be read as input (the
// file its host expects at this path, when it does: EnvStoreClass::
// ExpectFile): the number read, fewer when the file is shorter. Otherwise
// an error record names the file and the reason (no regular file: code
// 204; larger than the limit: code 205; another file than the expected one:
// code 213; it cannot be opened or read: nothing logged, the caller reports
// it) and -1.
int64_t ReadInputFileStart(EnvStoreClass* env, const char16_t* path, void* out, uint32_t bytes);

// The text of an input file (see llTextLoadInputW: a byte-order mark, else
// an XML declaration's encoding, else UTF-8 when the bytes are multi-byte
// UTF-8, else Latin-1; a declared encoding that is not read gets a warning,
// code 221, naming it and the reading used), read only when it passes
// the checks of ReadInputFileStart (reported the same way) and, when the host
// expects a file at this path (EnvStoreClass::ExpectFile), is that file
// (else code 213); null otherwise or when it cannot be read. The file is
// opened once: what is checked is what is read. With check, the check of
// the bytes read (llTextCheckBytes) is left there.
char16_t* LoadInputText(EnvStoreClass* env, const char16_t* path, uint32_t* count, TextByteCheck* check = nullptr);
