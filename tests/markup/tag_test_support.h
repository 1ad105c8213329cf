// Readable views of timelines, buttons and shapes for the tag tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "markup_test_support.h"
#include "movie/button.h"
#include "foundation/xml_reader.h"
#include "movie/shape.h"

// One line per record, blank-separated:
//   P<flags hex> d<depth> #<id> @<tx>,<ty> [name] [clip<depth>] [m<a>,<b>,<c>,<d>]
//   R d<depth>[#id], F #<id> (REF), E #<id> <name>, L:<label>, |,
//   A<audio type> #<id> [s<style>] [l<loops>] (a sound; style and loops when set)
// The matrix is shown only when it is not the identity.
inline std::string RecordText(const ControlRecord* r)
{
    switch (r->type) {
    case CONTROL_PLACE: {
        const PlaceRecord& p = r->place;
        char buffer[128];
        snprintf(buffer, sizeof(buffer), "P%x d%u #%u @%d,%d", p.flags, p.depth, p.id, p.matrix.tx, p.matrix.ty);
        std::string out = buffer;
        if (p.flags & PLACE_NAME) out += std::string(" ") + p.instanceName;
        if (p.flags & PLACE_CLIP_DEPTH) out += " clip" + std::to_string(p.clipDepth);
        if (p.matrix.a != 0x10000 || p.matrix.b || p.matrix.c || p.matrix.d != 0x10000)
            out += " m" + std::to_string(p.matrix.a) + "," + std::to_string(p.matrix.b) + "," +
                   std::to_string(p.matrix.c) + "," + std::to_string(p.matrix.d);
        return out;
    }
    case CONTROL_REMOVE:
        return "R d" + std::to_string(r->remove.depth) +
               (r->remove.idGiven ? "#" + std::to_string(r->remove.id) : std::string());
    case CONTROL_REF: return "F #" + std::to_string(r->ref.id);
    case CONTROL_EXPORT: return "E #" + std::to_string(r->exportAsset.id) + " " + r->exportAsset.exportName;
    case CONTROL_LABEL: return std::string("L:") + r->label.label;
    case CONTROL_SHOW_FRAME: return "|";
    case CONTROL_AUDIO: {
        std::string out = "A" + std::to_string(r->audio.audioType) + " #" + std::to_string(r->audio.id);
        if (r->audio.info.style) out += " s" + std::to_string(r->audio.info.style);
        if (r->audio.info.loopCount >= 0) out += " l" + std::to_string(r->audio.info.loopCount);
        return out;
    }
    default: return "?";
    }
}

inline std::string Records(MovieClipClass* clip)
{
    std::string out;
    for (uint32_t i = 0; i < clip->records.count; i++) {
        if (!out.empty()) out += " / ";
        out += RecordText(clip->RecordAt(i));
    }
    return out;
}

// The object a record of the root places.
inline MovieObjectClass* PlacedObject(MovieClipClass* clip, uint32_t index)
{
    const ControlRecord* r = clip->RecordAt(index);
    return r && r->type == CONTROL_PLACE ? r->place.object : nullptr;
}

// Button records: "s<states> d<depth> #<id> @<tx>,<ty>".
inline std::string ButtonRecords(ButtonClass* button)
{
    std::string out;
    for (uint32_t i = 0; i < button->records.count; i++) {
        const ButtonRecord& r = button->records[i];
        if (!out.empty()) out += " / ";
        out += "s" + std::to_string(r.states) + " d" + std::to_string(r.depth) + " #" + std::to_string(r.id) + " @" +
               std::to_string(r.matrix.tx) + "," + std::to_string(r.matrix.ty);
    }
    return out;
}

// Shape commands: M x,y  L x,y  C cx,cy,ax,ay  Q (cubic)  S<line>  F<fill>/<side>  P<palette>.
inline std::string Commands(ShapeClass* shape)
{
    std::string out;
    for (uint32_t i = 0; i < shape->CommandCount(); i++) {
        const ShapeCommand& c = shape->CommandAt(i);
        if (!out.empty()) out += " ";
        switch (c.type) {
        case ShapeCommand::MOVE: out += "M" + std::to_string(c.v[0]) + "," + std::to_string(c.v[1]); break;
        case ShapeCommand::LINE: out += "L" + std::to_string(c.v[0]) + "," + std::to_string(c.v[1]); break;
        case ShapeCommand::CURVE2:
            out += "C" + std::to_string(c.v[0]) + "," + std::to_string(c.v[1]) + "," + std::to_string(c.v[2]) + "," +
                   std::to_string(c.v[3]);
            break;
        case ShapeCommand::CURVE3: out += "Q"; break;
        case ShapeCommand::STYLE_LINE: out += "S" + std::to_string(c.v[0]); break;
        case ShapeCommand::STYLE_FILL: out += "F" + std::to_string(c.v[0]) + "/" + std::to_string(c.v[1]); break;
        case ShapeCommand::PALETTE: out += "P" + std::to_string(c.v[0]); break;
        default: out += "?";
        }
    }
    return out;
}

// A markup input of the given kind over the text, bound to the movie (scale
// 20, default text format from the variables) and standing on its first
// element, as a tag handler finds it.
template <class Input>
std::unique_ptr<Input> InputAt(EnvStoreClass& env, DictionaryClass& dictionary, const std::u16string& text)
{
    auto input = std::make_unique<Input>();
    input->SetEnvironment(&env);
    input->SetDictionary(&dictionary);
    input->SetScale(20.0);
    input->SetDefaultFont(nullptr);
    input->SetTarget(dictionary.RootEntry());
    input->SetDocumentText(text.c_str(), int32_t(text.size()));
    char16_t name[kXMLNameSize];
    input->reader->FindNext(name, nullptr);
    return input;
}

class TagTest : public MarkupTest {
protected:
    // The shape or clip placed by the root record.
    template <class T>
    T* Placed(uint32_t index, int32_t kind)
    {
        MovieObjectClass* object = PlacedObject(Root(), index);
        return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
    }
    ShapeClass* PlacedShape(uint32_t index) { return Placed<ShapeClass>(index, OBJECT_SHAPE); }
    MovieClipClass* PlacedClip(uint32_t index) { return Placed<MovieClipClass>(index, OBJECT_MOVIECLIP); }
    ButtonClass* PlacedButton(uint32_t index) { return Placed<ButtonClass>(index, OBJECT_BUTTON); }
    std::string RootRecords() { return Records(Root()); }
};

// A filled square without a line, size units wide, at the origin.
inline std::u16string Square(const char16_t* attributes, int size = 20, const char16_t* color = u"#ff0000")
{
    std::u16string s = std::u16string(u"<Shape ") + attributes + u"><LineClear/><FillColor color='" + color +
                       u"'/><Rect pos='0,0' size='";
    std::string n = std::to_string(size);
    s += std::u16string(n.begin(), n.end()) + u"," + std::u16string(n.begin(), n.end()) + u"'/></Shape>";
    return s;
}
