// The component's properties: views of the session's media.* and system.*
// variables (pixels are twips / 20). While no engine exists they report the
// values last given to them.
#include <cstdio>

#include "korvane/korvane.h"
#include "host/host_text.h"
#include "host/korvanix_component.h"

namespace Korvane {

namespace {

// Properties use pixels while the media.* variables hold twips; for example, a width of 550 pixels
// is stored as 11000 and read back as 11000 / 20 = 550.
constexpr double kTwipsPerPixel = 20.0;

// Formats the number with std::to_string and widens each ASCII character to char16_t, so -42
// becomes u"-42".
std::u16string Decimal(long long value)
{
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// A null variable string reads as empty text.
std::u16string TextOf(const char16_t* value) { return value ? std::u16string(value) : std::u16string(); }

// A text property is kept by the component and set as its variable; it reads
// the variable while an engine exists, else the value last given.
std::u16string ReadTextProperty(KorvaneClass* engine, const char16_t* variable, const std::u16string& kept)
{
    return engine ? TextOf(engine->GetVarString(variable)) : kept;
}

// The kept copy is updated before set_Var, so the value can still be read back while no engine
// exists.
void WriteTextProperty(Korvanix& component, const char16_t* variable, std::u16string& kept, const std::u16string& value)
{
    kept = value;
    component.set_Var(variable, value);
}

}  // namespace

// ----------------------------------------------------------------- helpers

void Korvanix::SetVarText(const std::u16string& name, const std::u16string& value) { set_Var(name, value); }

void Korvanix::SetVarInt(const std::u16string& name, long long value) { set_Var(name, Decimal(value)); }

// Booleans are stored as "1" or "0".
void Korvanix::SetVarBool(const std::u16string& name, bool value) { set_Var(name, value ? u"1" : u"0"); }

// A variable that is missing or fails ConvertToInt32 reads as 0. The engine is dereferenced here
// without a check, so callers test m_korvane first.
int Korvanix::GetVarInt(const char16_t* name)
{
    int value = 0;
    if (!ConvertToInt32(m_korvane->GetVarString(name), &value)) return 0;
    return value;
}

std::u16string Korvanix::GetVarText(const char16_t* name) { return TextOf(m_korvane->GetVarString(name)); }

// -------------------------------------------------------------- the stage

int Korvanix::Width()
{
    if (!m_korvane) return m_width;
    // The division truncates toward zero, so 1010 twips read as 50 pixels.
    return int(GetVarInt(u"media.width") / kTwipsPerPixel);
}

void Korvanix::Width(int value)
{
    m_width = value;
    // The pixel value is kept before the variable is set, so reads without an engine still return
    // it.
    SetVarInt(u"media.width", (long long)(value * kTwipsPerPixel));
}

int Korvanix::Height()
{
    if (!m_korvane) return m_height;
    return int(GetVarInt(u"media.height") / kTwipsPerPixel);
}

void Korvanix::Height(int value)
{
    m_height = value;
    SetVarInt(u"media.height", (long long)(value * kTwipsPerPixel));
}

// The colour is written as '#' followed by alpha, red, green and blue, two uppercase hex digits
// each; a=255, r=0, g=128, b=255 gives "#FF0080FF". These 9 characters and the terminator fit in
// the 16-byte buffer.
void Korvanix::Color(const Drawing::Color& value)
{
    m_color = value;
    char text[16];
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X%.2X", unsigned(value.a), unsigned(value.r), unsigned(value.g),
                  unsigned(value.b));
    SetVarText(u"media.color", WideFromUtf8(text));
}

int Korvanix::FrameRate()
{
    if (!m_korvane) return m_frameRate;
    return GetVarInt(u"media.framerate");
}

void Korvanix::FrameRate(int value)
{
    m_frameRate = value;
    SetVarInt(u"media.framerate", value);
}

bool Korvanix::Protect()
{
    if (!m_korvane) return m_protect;
    // The default of 0 makes a missing variable read as false.
    return m_korvane->GetVarBool(u"media.protect", 0) != 0;
}

void Korvanix::Protect(bool value)
{
    m_protect = value;
    SetVarBool(u"media.protect", value);
}

bool Korvanix::Debug()
{
    if (!m_korvane) return m_debug;
    return m_korvane->GetVarBool(u"media.debug", 0) != 0;
}

void Korvanix::Debug(bool value)
{
    m_debug = value;
    SetVarBool(u"media.debug", value);
}

// --------------------------------------------------------- the Flash file

std::u16string Korvanix::FlashVersion() { return ReadTextProperty(Engine(), u"media.flash.version", m_flashVersion); }

void Korvanix::FlashVersion(const std::u16string& value)
{
    WriteTextProperty(*this, u"media.flash.version", m_flashVersion, value);
}

int Korvanix::Compress()
{
    if (!m_korvane) return m_compress;
    return GetVarInt(u"media.compress");
}

void Korvanix::Compress(int value)
{
    // Values outside 0..9 are ignored, leaving both the kept value and the variable unchanged.
    if (value < 0 || value > 9) return;
    m_compress = value;
    SetVarInt(u"media.compress", value);
}

KorvaneCodePage Korvanix::FlashCodePage()
{
    // Without an engine this always reads ANSI, because no value is kept on the component.
    if (!m_korvane) return kxCodePageANSI;
    std::u16string lowered = WideLower(GetVarText(u"media.flash.codepage"));
    size_t at = lowered.find(u"jis");
    // Shift-JIS is reported only when "jis" appears after the first character of the lowercased
    // text. "Shift-JIS" becomes "shift-jis", with "jis" found at 6, so it gives Shift-JIS; text
    // that starts with "jis" gives ANSI.
    return at != std::u16string::npos && at > 0 ? kxCodePageShiftJIS : kxCodePageANSI;
}

void Korvanix::FlashCodePage(KorvaneCodePage value)
{
    // Every value other than kxCodePageANSI is stored as "Shift-JIS", which the getter reads back
    // as Shift-JIS.
    SetVarText(u"media.flash.codepage", value == kxCodePageANSI ? u"ANSI" : u"Shift-JIS");
}

// ------------------------------------------------------------------- log

std::u16string Korvanix::Log() { return ReadTextProperty(Engine(), setting::kLog.name, m_log); }

// The variable name comes from setting::kLog, so this property and the session setting share one
// variable.
void Korvanix::Log(const std::u16string& value) { WriteTextProperty(*this, setting::kLog.name, m_log, value); }

std::u16string Korvanix::LogTo() { return ReadTextProperty(Engine(), setting::kLogTo.name, m_logTo); }

void Korvanix::LogTo(const std::u16string& value) { WriteTextProperty(*this, setting::kLogTo.name, m_logTo, value); }

// ------------------------------------------------------------------- PDF

std::u16string Korvanix::PDFVersion() { return ReadTextProperty(Engine(), u"media.pdf.version", m_pdfVersion); }

void Korvanix::PDFVersion(const std::u16string& value)
{
    WriteTextProperty(*this, u"media.pdf.version", m_pdfVersion, value);
}

std::u16string Korvanix::PDFPermissions()
{
    return ReadTextProperty(Engine(), u"media.pdf.permissions", m_pdfPermissions);
}

void Korvanix::PDFPermissions(const std::u16string& value)
{
    WriteTextProperty(*this, u"media.pdf.permissions", m_pdfPermissions, value);
}

std::u16string Korvanix::PDFUserPassword()
{
    return ReadTextProperty(Engine(), u"media.pdf.userpassword", m_pdfUserPassword);
}

// Passwords follow the same rule as the other text properties: the value is kept on the component,
// set as a variable, and read from the engine whenever one exists.
void Korvanix::PDFUserPassword(const std::u16string& value)
{
    WriteTextProperty(*this, u"media.pdf.userpassword", m_pdfUserPassword, value);
}

std::u16string Korvanix::PDFOwnerPassword()
{
    return ReadTextProperty(Engine(), u"media.pdf.ownerpassword", m_pdfOwnerPassword);
}

void Korvanix::PDFOwnerPassword(const std::u16string& value)
{
    WriteTextProperty(*this, u"media.pdf.ownerpassword", m_pdfOwnerPassword, value);
}

}  // namespace Korvane
