// A watch over what the element handlers read: while it is on, every
// attribute name a handler looks up on an element's tag must be in that
// element's attribute table (element_attributes.h), and the table entries
// that some handler looked up are noted, so that a run over many templates
// tells the names a handler reads that its table lacks and the entries no
// handler reads. The two then cannot drift apart unseen.
//
// It is on when the environment variable KORVANIX_AUDIT_ATTRIBUTES names a
// file: at the process's end one line per finding is appended to it:
//   entry ELEMENT NAME   an entry of a table (every table, every run)
//   asked ELEMENT NAME   an entry a handler looked up
//   drift ELEMENT NAME   a name a handler looked up that the table lacks
//   kind ELEMENT NAME TABLE READ  a number, pair or colour of the table
//                        that a handler read as another of these kinds
// ELEMENT is the first name of the table's elements, "drawing:" or
// "richtext:" before those of a drawing's or a text's own tables, and
// "placement" or "transform" for the attributes shared with <Place>.
#pragma once

#include "markup/element_attributes.h"

// The current start tag of the reader is the element of the table: names
// looked up on it are checked against the table from here on. Nothing
// when the watch is off.
void MMLAuditElement(XMLReaderClass* reader, const MMLElementAttributes& table);
// The attribute of the reader's current tag is read as a number, a pair or
// a colour (by the readers of attribute_parsers.h).
void MMLAuditReadAs(XMLReaderClass* reader, const char16_t* name, MMLAttributeKind kind);
// While an object lives, the lookups of the reader are not watched (the
// table check's own lookups).
class MMLAuditPause {
public:
    explicit MMLAuditPause(XMLReaderClass* reader);
    ~MMLAuditPause();
    MMLAuditPause(const MMLAuditPause&) = delete;
    MMLAuditPause& operator=(const MMLAuditPause&) = delete;

private:
    XMLReaderClass* reader;
    void* listener;
};
