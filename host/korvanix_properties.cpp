// The component's properties: views of the session's media.* and system.*
// variables (pixels are twips / 20). While no engine exists they report the
// values last given to them.
#include <cstdio>

#include "engine/korvane.h"
#include "host/host_text.h"
#include "host/korvanix_component.h"

namespace Korvane {

namespace {

constexpr double kTwipsPerPixel = 20.0;

std::u16string Decimal(long long value)
{
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// ----------------------------------------------------------------- helpers

void Korvanix::SetVarText(const std::u16string& name, const std::u16string& value)
{
    set_Var(name, value);
}

void Korvanix::SetVarInt(const std::u16string& name, long long value) { set_Var(name, Decimal(value)); }

void Korvanix::SetVarBool(const std::u16string& name, bool value) { set_Var(name, value ? u"1" : u"0"); }

int Korvanix::GetVarInt(const char16_t* name)
{
    int value = 0;
    if (!ConvertToInt32(m_korvane->GetVarString(name), &value)) return 0;
    return value;
}

std::u16string Korvanix::GetVarText(const char16_t* name)
{
    const char16_t* value = m_korvane->GetVarString(name);
    return value ? std::u16string(value) : std::u16string();
}

// -------------------------------------------------------------- the stage

int Korvanix::Width()
{
    if (!m_korvane) return m_width;
    return int(GetVarInt(u"media.width") / kTwipsPerPixel);
}

void Korvanix::Width(int value)
{
    m_width = value;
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

void Korvanix::Color(const Drawing::Color& value)
{
    m_color = value;
    char text[16];
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X%.2X", unsigned(value.a), unsigned(value.r),
                  unsigned(value.g), unsigned(value.b));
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

std::u16string Korvanix::FlashVersion()
{
    if (!m_korvane) return m_flashVersion;
    return GetVarText(u"media.flash.version");
}

void Korvanix::FlashVersion(const std::u16string& value)
{
    m_flashVersion = value;
    SetVarText(u"media.flash.version", value);
}

int Korvanix::Compress()
{
    if (!m_korvane) return m_compress;
    return GetVarInt(u"media.compress");
}

void Korvanix::Compress(int value)
{
    if (value < 0 || value > 9) return;
    m_compress = value;
    SetVarInt(u"media.compress", value);
}

KorvaneCodePage Korvanix::FlashCodePage()
{
    if (!m_korvane) return kxCodePageANSI;
    std::u16string lowered = WideLower(GetVarText(u"media.flash.codepage"));
    size_t at = lowered.find(u"jis");
    return at != std::u16string::npos && at > 0 ? kxCodePageShiftJIS : kxCodePageANSI;
}

void Korvanix::FlashCodePage(KorvaneCodePage value)
{
    SetVarText(u"media.flash.codepage", value == kxCodePageANSI ? u"ANSI" : u"Shift-JIS");
}

// ------------------------------------------------------------------- log

std::u16string Korvanix::Log()
{
    if (!m_korvane) return m_log;
    return GetVarText(u"system.log");
}

void Korvanix::Log(const std::u16string& value)
{
    m_log = value;
    SetVarText(u"system.log", value);
}

std::u16string Korvanix::LogTo()
{
    if (!m_korvane) return m_logTo;
    return GetVarText(u"system.logto");
}

void Korvanix::LogTo(const std::u16string& value)
{
    m_logTo = value;
    SetVarText(u"system.logto", value);
}

// ------------------------------------------------------------------- PDF

std::u16string Korvanix::PDFVersion()
{
    return m_korvane ? GetVarText(u"media.pdf.version") : m_pdfVersion;
}

void Korvanix::PDFVersion(const std::u16string& value)
{
    m_pdfVersion = value;
    SetVarText(u"media.pdf.version", value);
}

std::u16string Korvanix::PDFPermissions()
{
    return m_korvane ? GetVarText(u"media.pdf.permissions") : m_pdfPermissions;
}

void Korvanix::PDFPermissions(const std::u16string& value)
{
    m_pdfPermissions = value;
    SetVarText(u"media.pdf.permissions", value);
}

std::u16string Korvanix::PDFUserPassword()
{
    return m_korvane ? GetVarText(u"media.pdf.userpassword") : m_pdfUserPassword;
}

void Korvanix::PDFUserPassword(const std::u16string& value)
{
    m_pdfUserPassword = value;
    SetVarText(u"media.pdf.userpassword", value);
}

std::u16string Korvanix::PDFOwnerPassword()
{
    return m_korvane ? GetVarText(u"media.pdf.ownerpassword") : m_pdfOwnerPassword;
}

void Korvanix::PDFOwnerPassword(const std::u16string& value)
{
    m_pdfOwnerPassword = value;
    SetVarText(u"media.pdf.ownerpassword", value);
}

}  // namespace Korvane
