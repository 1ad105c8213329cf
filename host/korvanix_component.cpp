// The component's life (construction, reading the request, disposal) and the
// members for templates, variables, the timeline, resets and information.
#include "host/korvanix_component.h"

#include <algorithm>
#include <new>

#include "engine/data_store.h"
#include "korvane/korvane.h"
#include "foundation/paths.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "host/bin_directory.h"
#include "host/host_text.h"
#include "host/http_context.h"
#include "host/url_encoding.h"

namespace Korvane {

namespace {

// Each item of the avoid list is cut to this many characters before it is searched for in the user
// agent.
constexpr size_t kAvoidItemChars = 127;

// Returns the text's own buffer, so an empty instance name reaches the engine as an empty string
// rather than as null.
const char16_t* OrNull(const std::u16string& text) { return text.c_str(); }

// A null engine string becomes an empty string, so unset and empty read the same.
std::u16string Copy(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The text of a refused variable write: the engine refuses as an argument a
// name longer than a variable name may be and one that is empty once its
// blanks and braces are removed; anything else is memory.
const char* VarRefusal(const std::u16string& name, int code)
{
    if (code != KORVANE_ERROR_ARGUMENT) return "Could not set variable";
    // The length is counted up to the first zero character; a name longer than kMaxNameLength gets
    // the "too big" text and any other argument refusal the "empty" one.
    const size_t length = std::char_traits<char16_t>::length(name.c_str());
    return length > size_t(DataStoreClass::kMaxNameLength) ? "Variable name is too big" : "Variable name is empty";
}

}  // namespace

std::u16string Exception::Message() const { return WideFromUtf8(what()); }

// ------------------------------------------------------------------ VarHash

VarHash::Entry::operator std::u16string() const { return Value(); }

// An entry without a target reads as an empty string and its writes are dropped.
std::u16string VarHash::Entry::Value() const { return target ? target->getVar(key) : std::u16string(); }

VarHash::Entry& VarHash::Entry::operator=(const std::u16string& value)
{
    if (target) target->set_Var(key, value);
    return *this;
}

VarHash::Entry& VarHash::Entry::operator=(const char16_t* value)
{
    if (!target) return *this;
    if (value) {
        target->set_Var(key, std::u16string(value));
    } else {
        // A null value takes the nullptr path of set_Var rather than being turned into an empty
        // string.
        target->set_Var(key, nullptr);
    }
    return *this;
}

VarHash::Entry& VarHash::Entry::operator=(std::nullptr_t)
{
    if (target) target->set_Var(key, nullptr);
    return *this;
}

// ------------------------------------------------------------- construction

Korvanix::Korvanix() : Var(this), Variable(this)
{
    // PreInit sets the defaults before the engine exists; the engine is made with nothrow, so
    // m_korvane is null when allocation fails and every member then returns its empty result. Init
    // then reads the current request.
    PreInit();
    std::u16string bin = ProcessBinDirectory();
    m_korvane.reset(new (std::nothrow) KorvaneClass(bin.c_str(), kHostKind));
    Init();
}

Korvanix::~Korvanix() { Dispose(); }

// Once the engine is released, later calls see a null m_korvane and return their defaults.
void Korvanix::Dispose() { m_korvane.reset(); }

void Korvanix::PreInit()
{
    // Numbers never depend on a locale here, so there is no culture to set.
    m_alreadyInitialized = false;
    m_isHTTP10 = true;
    m_isIE = false;
    m_isIESkipRequest = false;
    m_isIESkipped = false;
    m_isIEForceFamilyType = FAMILY_OTHER;
    m_baseDirectory.clear();
    m_template.clear();
    m_width = 550;
    m_height = 400;
    m_color = Drawing::Color::FromName("White");
    m_frameRate = 12;
    m_compress = 1;
    m_protect = true;
    m_debug = false;
    m_flashVersion = u"4";
    m_pdfVersion = u"2";
    m_log = u"errors, warnings";
    m_logTo = u"media";
    m_pdfPermissions.clear();
    m_pdfUserPassword.clear();
    m_pdfOwnerPassword.clear();
}

int Korvanix::IsIE(const char16_t* userAgent, const char16_t* avoidList)
{
    // Only a user agent holding "msie" in any case counts as IE. The avoid list is split on '|'
    // and any non-empty item found in the agent clears it: with agent "MSIE 6.0; Mac_PowerPC" and
    // list "opera|mac", "mac" matches and 0 is returned. Empty items, as in "a||b", are skipped.
    if (!userAgent || !llStrStrInsensitiveW(userAgent, u"msie")) return 0;
    if (!avoidList) return 1;
    const char16_t* item = avoidList;
    for (;;) {
        const char16_t* end = item;
        while (*end && *end != u'|') end++;
        std::u16string word(item, std::min(size_t(end - item), kAvoidItemChars));
        if (!word.empty() && llStrStrInsensitiveW(userAgent, word.c_str())) return 0;
        // The last item has no '|' after it, so the scan ends at the string's end.
        if (!*end) break;
        item = end + 1;
    }
    return 1;
}

void Korvanix::Init()
{
    // Runs once per component and only when the engine was made.
    if (m_alreadyInitialized || !m_korvane) return;
    HttpContext* context = HttpContext::Current();
    HttpRequest* request = context ? context->Request() : nullptr;
    // Without a current request the session is not set up and m_alreadyInitialized stays false.
    if (!request) return;

    std::string value;
    // True only when SERVER_PROTOCOL is present and holds "/1.0"; a missing variable overrides
    // PreInit's true with false.
    m_isHTTP10 = request->ServerVariable("SERVER_PROTOCOL", &value) && value.find("/1.0") != std::string::npos;
    std::string method = request->RequestType();
    bool isGet = method == "GET";
    bool isPost = method == "POST";

    // Internet Explorer handling, as the settings file and defaults have it.
    bool optimise = true;
    const char16_t* setting = m_korvane->GetVarString(setting::kIEOptimization.name);
    // A setting naming a family from FAMILY_FLASH to FAMILY_MML forces that family; one that
    // llStrBoolW reads as false turns the handling off; when the setting is unset it stays on.
    if (setting) {
        int family = KorvaneClass::StringToFamilyType(setting);
        if (family >= FAMILY_FLASH && family <= FAMILY_MML) {
            m_isIEForceFamilyType = family;
        } else if (!llStrBoolW(setting, 1)) {
            optimise = false;
            m_isIE = false;
        }
    }
    if (optimise) {
        bool probe = false;
        std::string agent;
        if (!request->ServerVariable("HTTP_USER_AGENT", &agent)) {
            m_isIE = false;
        } else if (AsciiContainsInsensitive(agent, "contype")) {
            probe = true;
            m_isIE = true;
        } else {
            std::u16string wideAgent = WideFromUtf8(agent);
            const char16_t* avoidText = m_korvane->GetVarString(setting::kIEOptimizationAvoid.name);
            // An unset avoid setting passes null, so IsIE tests "msie" alone; an empty one passes
            // an empty list whose single empty item is skipped, with the same result.
            bool hasAvoid = avoidText != nullptr;
            std::u16string avoid = Copy(avoidText);
            m_isIE = IsIE(wideAgent.c_str(), hasAvoid ? avoid.c_str() : nullptr) != 0;
        }
        if (probe) {
            // With a forced family the probe is answered with that family's movie and the response
            // ended; Init returns before the session is set up, leaving m_alreadyInitialized
            // false.
            if (m_isIEForceFamilyType != FAMILY_OTHER) {
                HttpResponse* response = context->Response();
                FlushMovie(m_isIEForceFamilyType, nullptr, 0, kIEExpires);
                m_isIESkipped = true;
                if (response) response->End();
                return;
            }
            m_isIESkipRequest = true;
        } else if (m_isIE) {
            if (isPost) {
                m_isIESkipRequest = false;
            } else {
                std::string accept;
                m_isIESkipRequest =
                    request->ServerVariable("HTTP_ACCEPT", &accept) && accept.find("*/*") == std::string::npos;
            }
        }
    }

    // The page's directory, its own URL and its query.
    std::u16string physical = WideFromUtf8(request->PhysicalPath());
    char16_t directory[KorvaneClass::kPathChars];
    directory[0] = 0;
    // An empty physical path, or one whose directory cannot be extracted, leaves the base
    // directory empty.
    if (!physical.empty() && llExtractPathW(physical.c_str(), directory, sizeof directory)) {
        m_baseDirectory = directory;
    } else {
        m_baseDirectory.clear();
    }
    std::string serverName, port, scriptName;
    request->ServerVariable("SERVER_NAME", &serverName);
    request->ServerVariable("SERVER_PORT", &port);
    request->ServerVariable("SCRIPT_NAME", &scriptName);
    std::string ownURL = "http://" + serverName;
    if (port != "80") ownURL += ":" + port;
    ownURL += scriptName;
    std::u16string wideURL = WideFromUtf8(ownURL);
    if (isPost) {
        // A posted form may be megabytes: its query is built only for a
        // page that reads it.
        m_formRequest = request;
        // The session receives this callback and this component; m_formRequest records the request
        // so that BuildPostedQuery answers only for it.
        m_korvane->InitSession(m_baseDirectory.c_str(), wideURL.c_str(), &Korvanix::BuildPostedQuery, this);
    } else {
        std::string query;
        // Only GET passes its query string; methods other than GET and POST, such as HEAD, start
        // the session with an empty query.
        if (isGet) request->ServerVariable("QUERY_STRING", &query);
        std::u16string wideQuery = WideFromUtf8(query);
        m_korvane->InitSession(m_baseDirectory.c_str(), wideURL.c_str(), wideQuery.c_str());
    }
    m_alreadyInitialized = true;
}

char16_t* Korvanix::BuildPostedQuery(void* context)
{
    const Korvanix* self = static_cast<const Korvanix*>(context);
    HttpContext* current = HttpContext::Current();
    const HttpRequest* request = current ? current->Request() : nullptr;
    // Outside the request Init saw, an empty copy is returned, so a posted form is never read from
    // another request; either way the result is a fresh copy made by llStrDupW or llStrDupWU8.
    if (!request || request != self->m_formRequest) return llStrDupW(u"");
    return llStrDupWU8(BuildQuery(request->Form()).c_str());
}

// ------------------------------------------------------------------ helpers

int Korvanix::ErrorCode() const { return m_korvane ? m_korvane->GetLastError() : 0; }

// ---------------------------------------------------------------- templates

bool Korvanix::Load(const std::u16string& location)
{
    if (!m_korvane) return false;
    // False only when there is no engine; an engine refusal throws, an argument error as "load"
    // and any other as "access".
    if (m_korvane->LoadMedia(location.c_str(), nullptr)) return true;
    throw Exception(ErrorCode() == KORVANE_ERROR_ARGUMENT ? "Could not load media or template"
                                                          : "Could not access media or template");
}

bool Korvanix::Load(const std::u16string& location, const std::u16string& instanceName)
{
    if (!m_korvane) return false;
    if (m_korvane->LoadMedia(location.c_str(), OrNull(instanceName))) return true;
    throw Exception(ErrorCode() == KORVANE_ERROR_ARGUMENT ? "Could not load media or template"
                                                          : "Could not access media or template");
}

void Korvanix::Template(const std::u16string& value)
{
    // The template name is kept even when Load throws.
    m_template = value;
    Load(value);
}

bool Korvanix::Include(const std::u16string& location)
{
    if (!m_korvane) return false;
    if (m_korvane->Include(location.c_str())) return true;
    // The mapping is the reverse of Load's: a path error is reported as "access" and any other as
    // "load".
    throw Exception(ErrorCode() == KORVANE_ERROR_PATH ? "Could not access media or template"
                                                      : "Could not load media or template");
}

bool Korvanix::Create(const std::u16string& mmlTags)
{
    if (!m_korvane) return false;
    if (m_korvane->ParseMML(mmlTags.c_str(), nullptr)) return true;
    // A parse failure returns false; only a memory failure throws.
    if (ErrorCode() == KORVANE_ERROR_MEMORY) throw Exception("Out of memory");
    return false;
}

bool Korvanix::Create(const std::u16string& mmlTags, const std::u16string& instanceName)
{
    if (!m_korvane) return false;
    if (m_korvane->ParseMML(mmlTags.c_str(), OrNull(instanceName))) return true;
    if (ErrorCode() == KORVANE_ERROR_MEMORY) throw Exception("Out of memory");
    return false;
}

// ---------------------------------------------------------------- variables

std::u16string Korvanix::getVar(const std::u16string& name)
{
    if (!m_korvane) return std::u16string();
    return Copy(m_korvane->GetVarString(name.c_str()));
}

void Korvanix::set_Var(const std::u16string& name, const std::u16string& value)
{
    if (!m_korvane) return;
    // Any refusal throws, with its text chosen from the name and the error code by VarRefusal.
    if (m_korvane->SetVarString(name.c_str(), value.c_str())) return;
    throw Exception(VarRefusal(name, ErrorCode()));
}

void Korvanix::SetRequestVar(const std::u16string& name, const std::string& value)
{
    if (!m_korvane) return;
    // The value is passed to the engine as UTF-8, unlike set_Var, which passes wide text.
    if (m_korvane->SetOutsideVarU8(name.c_str(), value.c_str())) return;
    throw Exception(VarRefusal(name, ErrorCode()));
}

void Korvanix::set_Var(const std::u16string& name, std::nullptr_t)
{
    if (!m_korvane) return;
    if (m_korvane->SetVarString(name.c_str(), nullptr)) return;
    throw Exception(VarRefusal(name, ErrorCode()));
}

bool Korvanix::LoadVar(const std::u16string& location)
{
    if (!m_korvane) return false;
    if (m_korvane->LoadVar(location.c_str())) return true;
    throw Exception(ErrorCode() == KORVANE_ERROR_ARGUMENT ? "Variables file has bad format"
                                                          : "Could not access variables file");
}

// Publishing and page scripts: the missing arguments are null.
bool Korvanix::PublishVar(const std::u16string& varNames)
{
    // The shorter overloads pass null for what they lack; the longer ones pass their strings even
    // when empty, never null.
    return PublishVarTo(varNames.c_str(), nullptr, nullptr, nullptr);
}

bool Korvanix::PublishVar(const std::u16string& varNames, const std::u16string& toFormat,
                          const std::u16string& arrayName)
{
    return PublishVarTo(varNames.c_str(), toFormat.c_str(), arrayName.c_str(), nullptr);
}

bool Korvanix::PublishVar(const std::u16string& varNames, const std::u16string& toFormat,
                          const std::u16string& arrayName, const std::u16string& instanceName)
{
    return PublishVarTo(varNames.c_str(), toFormat.c_str(), arrayName.c_str(), instanceName.c_str());
}

bool Korvanix::PublishVarTo(const char16_t* varNames, const char16_t* toFormat, const char16_t* arrayName,
                            const char16_t* instanceName)
{
    if (!m_korvane) return false;
    if (m_korvane->PublishVar(varNames, toFormat, arrayName, instanceName)) return true;
    // Any failure other than memory is reported as a format error in varNames.
    throw Exception(ErrorCode() == KORVANE_ERROR_MEMORY ? "Out of memory Publishing variables"
                                                        : "varNames argument has bad format");
}

bool Korvanix::PublishDataSet(const std::u16string& dataSetNames)
{
    return PublishDataSetTo(dataSetNames.c_str(), nullptr, nullptr);
}

bool Korvanix::PublishDataSet(const std::u16string& dataSetNames, const std::u16string& toFormat)
{
    return PublishDataSetTo(dataSetNames.c_str(), toFormat.c_str(), nullptr);
}

bool Korvanix::PublishDataSet(const std::u16string& dataSetNames, const std::u16string& toFormat,
                              const std::u16string& instanceName)
{
    return PublishDataSetTo(dataSetNames.c_str(), toFormat.c_str(), instanceName.c_str());
}

bool Korvanix::PublishDataSetTo(const char16_t* dataSetNames, const char16_t* toFormat, const char16_t* instanceName)
{
    if (!m_korvane) return false;
    // The component passes no array name, so every format publishes the
    // cells as plain variables.
    if (m_korvane->PublishDataSet(dataSetNames, toFormat, nullptr, instanceName)) return true;
    // An engine refusal always throws; false is returned only when there is no engine.
    switch (ErrorCode()) {
    case KORVANE_ERROR_PATH: throw Exception("DataSet not found");
    case KORVANE_ERROR_MEMORY: throw Exception("Out of memory Publishing DataSet");
    default: throw Exception("Error Publishing DataSet");
    }
}

bool Korvanix::Script(const std::u16string& script)
{
    if (!m_korvane) return false;
    if (m_korvane->Script(script.c_str())) return true;
    throw Exception(ErrorCode() == KORVANE_ERROR_MEMORY ? "Out of memory compiling script"
                                                        : "Script Compilation Error");
}

// ----------------------------------------------------------------- timeline

bool Korvanix::ShowFrame(int numFrames)
{
    if (!m_korvane) return false;
    // A count below one shows one frame: 0 or -3 shows 1.
    m_korvane->ShowFrame(numFrames < 1 ? 1 : numFrames);
    return true;
}

int Korvanix::Frame() { return m_korvane ? m_korvane->GetFrame() : 0; }

void Korvanix::Frame(int frame)
{
    if (m_korvane) m_korvane->SetFrame(frame);
}

int Korvanix::NumFrames() { return m_korvane ? m_korvane->GetNumFrames() : 0; }

// ------------------------------------------------- downloads, resets, info

std::u16string Korvanix::HTTPGet(const std::u16string& httpUrl)
{
    // The body as ASCII: bytes above 0x7F become '?'. Never throws.
    std::vector<uint8_t> body = HTTPGetArray(httpUrl);
    std::u16string text(body.size(), u'?');
    for (size_t i = 0; i < body.size(); i++)
        if (body[i] < 0x80) text[i] = char16_t(body[i]);
    return text;
}

std::vector<uint8_t> Korvanix::HTTPGetArray(const std::u16string& httpUrl)
{
    if (!m_korvane) return std::vector<uint8_t>();
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // A result other than 1 or a null buffer gives an empty vector; otherwise size bytes are
    // copied out of the engine's buffer.
    if (m_korvane->HTTPGet(httpUrl.c_str(), &bytes, &size) != 1 || !bytes) return std::vector<uint8_t>();
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool Korvanix::Reset()
{
    if (!m_korvane) return false;
    m_korvane->Reset();
    return true;
}

bool Korvanix::SystemReset()
{
    if (!m_korvane) return false;
    m_korvane->SystemReset();
    return true;
}

std::u16string Korvanix::Info()
{
    // Without an engine, or when it returns no page, the text holds only the version line and the
    // breaks.
    std::u16string text = u"Version: " + Version.ToString() + u"<br/>\n";
    text += u"<br/>\n<br/>\n";
    const char16_t* page = m_korvane ? m_korvane->Info() : nullptr;
    if (page) text += page;
    return text;
}

std::u16string Korvanix::FontList()
{
    const char16_t* list = m_korvane ? m_korvane->ListFonts() : nullptr;
    return list ? std::u16string(list) : std::u16string();
}

int Korvanix::LastError()
{
    if (!m_korvane) return 0;
    int code = 0;
    const char16_t* message = nullptr;
    // Zero when nothing has been logged, the same as when there is no engine.
    if (!m_korvane->GetLastLogError(&code, &message, nullptr)) return 0;
    return code;
}

std::u16string Korvanix::LastErrorText()
{
    if (!m_korvane) return std::u16string();
    int code = 0;
    const char16_t* message = nullptr;
    if (!m_korvane->GetLastLogError(&code, &message, nullptr)) return std::u16string();
    return Copy(message);
}

std::u16string Korvanix::LastErrorFullText()
{
    if (!m_korvane) return std::u16string();
    int code = 0;
    const char16_t* message = nullptr;
    const char16_t* line = nullptr;
    // The call's result is ignored: when nothing is logged, line stays null and an empty string is
    // returned.
    m_korvane->GetLastLogError(&code, &message, &line);
    return Copy(line);
}

// Gives the directory the constructor handed to the engine.
std::u16string Korvanix::BinDirectory() const { return ProcessBinDirectory(); }

}  // namespace Korvane
