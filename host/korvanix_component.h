// Korvane::Korvanix: the web component through which a page uses the engine.
// A page creates one per request. The constructor finds the bin directory,
// creates one engine object and reads the thread's current HTTP request once
// (see http_context.h); every later member forwards to one engine operation,
// turns the engine's failure into a Korvane::Exception with a fixed text and,
// for the output members, writes the movie or page straight into the
// response. The component also answers the content-type probes and repeated
// requests that Internet Explorer sends for embedded objects without
// generating anything.
//
// Properties are pairs of members of one name: `Width()` reads, `Width(v)`
// writes. Text is UTF-16 (std::u16string); a missing engine makes every
// member return its empty result (false, 0, "", an empty array) without
// throwing.
//
// Members that end the response (a probe answered during construction,
// GenerateHTMLFirst serving the plug-in page, Cache serving a cached movie,
// IEOptimize answering a repeated request) leave the page with a
// Korvane::ResponseEnd exception, which the host catches; the component and
// its engine are released on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/data_table.h"
#include "host/drawing_color.h"

class KorvaneClass;

namespace Korvane {

class HttpContext;
class HttpRequest;
class Korvanix;

// A failed operation of the component, with one of its fixed texts.
class Exception : public std::runtime_error {
public:
    explicit Exception(const char* message) : std::runtime_error(message) {}
    std::u16string Message() const;
};

enum KorvaneCodePage {
    kxCodePageANSI = 0,
    kxCodePageShiftJIS = 1,
};

// The version texts of the component.
class VersionClass {
public:
    std::u16string Assembly() const { return u"1.0.500"; }     // Assembly Version Number
    std::u16string BaseCore() const { return u"7, 0, 500"; }   // Core Version Number
    std::u16string KorvaneCore() const { return u"7.0.500"; }  // Korvane System Version Number
    std::u16string Product() const { return u"1.0.500"; }      // Product Version Number
    std::u16string CompanyName() const { return u"The Korvanix developers"; }
    std::u16string CopyRight() const { return u"Copyright (c) the Korvanix developers"; }
    std::u16string URL() const { return u"https://korvanix.example/support"; }  // Support URL
    std::u16string ToString() const { return u"1.0.500"; }
};

// The variables of a component seen as a table: reading an entry returns
// getVar of the key, writing one calls set_Var; nothing is kept here.
class VarHash {
public:
    class Entry {
    public:
        operator std::u16string() const;
        std::u16string Value() const;
        Entry& operator=(const std::u16string& value);
        Entry& operator=(const char16_t* value);  // null deletes
        Entry& operator=(std::nullptr_t);         // deletes

    private:
        friend class VarHash;
        Entry(Korvanix* target, std::u16string key) : target(target), key(std::move(key)) {}
        Korvanix* target;
        std::u16string key;
    };

    explicit VarHash(Korvanix* target) : target(target) {}
    Entry operator[](const std::u16string& key) { return Entry(target, key); }

    Korvanix* target;
};

class Korvanix {
public:
    // Process-wide texts the component writes.
    static constexpr const char* kIEExpires = "Sat, 01 Jan 2000 01:01:01 GMT";
    static constexpr int kHostKind = 19;

    Korvanix();
    virtual ~Korvanix();
    Korvanix(const Korvanix&) = delete;
    Korvanix& operator=(const Korvanix&) = delete;

    // Destroys the engine now (its session ends: the log file is written and
    // temporary files are deleted); afterwards the component acts as one
    // without engine.
    void Dispose();

    // --- templates -----------------------------------------------------------
    bool Load(const std::u16string& location);
    bool Load(const std::u16string& location, const std::u16string& instanceName);
    std::u16string Template() const { return m_template; }
    void Template(const std::u16string& value);
    bool Include(const std::u16string& location);
    bool Create(const std::u16string& mmlTags);
    bool Create(const std::u16string& mmlTags, const std::u16string& instanceName);

    // --- variables -----------------------------------------------------------
    std::u16string getVar(const std::u16string& name);
    void set_Var(const std::u16string& name, const std::u16string& value);
    void set_Var(const std::u16string& name, std::nullptr_t);  // deletes
    // A request's field as a variable of the page: the UTF-8 value stored as
    // data from outside, as set_Var stores RequestFieldValue (page_variables.h)
    // of it, but decoded once, straight into the engine's store, so that a
    // posted value of megabytes costs its stored size alone. Throws as
    // set_Var.
    void SetRequestVar(const std::u16string& name, const std::string& value);
    bool LoadVar(const std::u16string& location);
    bool LoadVars(const std::u16string& location) { return LoadVar(location); }
    bool LoadVariableFile(const std::u16string& location) { return LoadVar(location); }
    bool PublishVar(const std::u16string& varNames);

    // --- timeline --------------------------------------------------------------
    bool ShowFrame() { return ShowFrame(1); }
    bool ShowFrame(int numFrames);
    int Frame();
    void Frame(int frame);
    int NumFrames();

    // --- output --------------------------------------------------------------------
    bool Generate() { return Generate(u""); }
    bool GenerateFlash() { return Generate(u"flash"); }
    std::vector<uint8_t> GenerateToMemory() { return GenerateToMemory(u"flash"); }
    bool GenerateToFile(const std::u16string& filename) { return GenerateToFile(filename, u""); }
    bool Cache(const std::u16string& expires) { return Cache(expires, u""); }
    bool ServeCached(const std::u16string& reference) { return ServeCached(reference, u""); }
    bool CacheMedia(const std::u16string& reference, const std::u16string& expires)
    {
        return CacheMedia(reference, expires, u"");
    }
    bool CacheMovie(const std::u16string& reference, const std::u16string& expires)
    {
        return CacheMedia(reference, expires, u"");
    }
    bool GenerateHTMLFirst() { return GenerateHTMLFirst(u""); }
    bool GenerateHTMLFirst(const std::u16string& pluginHtmlPage);

    // --- downloads, resets, information -----------------------------------------
    std::u16string HTTPGet(const std::u16string& httpUrl);
    std::vector<uint8_t> HTTPGetArray(const std::u16string& httpUrl);
    bool Reset();
    bool SystemReset();
    std::u16string Info();
    std::u16string FontList();
    int LastError();
    std::u16string LastErrorText();
    std::u16string LastErrorFullText();
    std::u16string BinDirectory() const;
    std::u16string BaseDirectory() const { return m_baseDirectory; }

    // --- properties that are views of variables --------------------------------
    int Width();
    void Width(int value);
    int Height();
    void Height(int value);
    Drawing::Color Color() const { return m_color; }
    void Color(const Drawing::Color& value);
    int FrameRate();
    void FrameRate(int value);
    bool Protect();
    void Protect(bool value);
    bool Debug();
    void Debug(bool value);
    std::u16string FlashVersion();
    KorvaneCodePage FlashCodePage();
    void FlashCodePage(KorvaneCodePage value);
    std::u16string Log();
    void Log(const std::u16string& value);
    std::u16string LogTo();
    void LogTo(const std::u16string& value);

    VersionClass Version;
    VarHash Var;
    VarHash Variable;

    // The engine, for hosts and tests that look behind the component (null
    // when it could not be created or was disposed).
    KorvaneClass* Engine() { return m_korvane.get(); }

protected:
    void PreInit();
    void OnInit() { Init(); }
    void Finalize() { Dispose(); }

    bool Script(const std::u16string& script);
    bool InjectData(const std::u16string& dataSetName, const std::u16string& instanceName);
    bool InjectData(const std::u16string& dataSetName, const std::u16string& instanceName, const std::u16string& id);
    bool PublishVar(const std::u16string& varNames, const std::u16string& toFormat, const std::u16string& arrayName);
    bool PublishVar(const std::u16string& varNames, const std::u16string& toFormat, const std::u16string& arrayName,
                    const std::u16string& instanceName);
    bool PublishDataSet(const std::u16string& dataSetNames);
    bool PublishDataSet(const std::u16string& dataSetNames, const std::u16string& toFormat);
    bool PublishDataSet(const std::u16string& dataSetNames, const std::u16string& toFormat,
                        const std::u16string& instanceName);

    bool Generate(const std::u16string& mediaType);
    bool GeneratePDF() { return Generate(u"pdf"); }
    std::vector<uint8_t> GenerateToMemory(const std::u16string& mediaType);
    bool GenerateToFile(const std::u16string& filename, const std::u16string& mediaType);
    bool Cache(const std::u16string& expires, const std::u16string& mediaType);
    bool ServeCached(const std::u16string& reference, const std::u16string& mediaType);
    bool CacheMedia(const std::u16string& reference, const std::u16string& expires, const std::u16string& mediaType);
    bool CacheMovie(const std::u16string& reference, const std::u16string& expires, const std::u16string& mediaType)
    {
        return CacheMedia(reference, expires, mediaType);
    }
    bool IEOptimize() { return IEOptimize(u""); }
    bool IEOptimize(const std::u16string& mediaType);

    // Data sets. Virtual so that a derived page (or a test) may stand in for
    // the engine's tables.
    virtual bool MakeDataSet(const std::u16string& dataSetName, const std::u16string& columns);
    virtual bool AddDataSetRow(const std::u16string& dataSetRow);
    virtual bool AddDataSetValue(const std::u16string& dataSetName, const std::u16string& columnName, int rowNumber,
                                 const std::u16string& value);
    virtual bool AddDataSetColumn(const std::u16string& dataSetName, const std::u16string& columnName,
                                  int startRowNumber, const std::u16string& values);
    virtual int GetDataSetColumnCount(const std::u16string& dataSetName);
    virtual int GetDataSetRowCount(const std::u16string& dataSetName);
    virtual std::u16string GetDataSetValue(const std::u16string& dataSetName, const std::u16string& columnName,
                                           unsigned rowNumber);
    bool LoadDataSet(const std::u16string& location, const std::u16string& dataSetName);
    bool LoadDataSet(const std::u16string& location, const std::u16string& dataSetName, const std::u16string& rowTag,
                     const std::u16string& columnTags);
    bool LoadDataSetFile(const std::u16string& location, const std::u16string& dataSetName);
    bool LoadDataSetFile(const std::u16string& location, const std::u16string& dataSetName,
                         const std::u16string& rowTag, const std::u16string& columnTags);
    bool LoadXMLDataSet(const std::u16string& location, const std::u16string& dataSetName, const std::u16string& rowTag,
                        const std::u16string& columnTags);
    bool LoadXMLDataSetFile(const std::u16string& location, const std::u16string& dataSetName,
                            const std::u16string& rowTag, const std::u16string& columnTags);
    bool DataSetFromString(const std::u16string& text, const std::u16string& dataSetName);
    bool DataSetFromString(const std::u16string& text, const std::u16string& dataSetName, const std::u16string& rowTag,
                           const std::u16string& columnTags);
    bool XMLDataSetFromString(const std::u16string& dataSetName, const std::u16string& rowTag,
                              const std::u16string& columnTags, const std::u16string& text);
    bool DataSetFromDataTable(const DataTable& dataTable);
    bool DataSetFromDataTable(const DataTable& dataTable, const std::u16string& dataSetName);
    bool DataSetFromDataView(const DataView& dataView);
    bool DataSetFromDataView(const DataView& dataView, const std::u16string& dataSetName);
    bool DataSetFromDataSet(const DataSet& dotNetDataSet);

    void FlashVersion(const std::u16string& value);
    int Compress();
    void Compress(int value);
    std::u16string PDFVersion();
    void PDFVersion(const std::u16string& value);
    std::u16string PDFPermissions();
    void PDFPermissions(const std::u16string& value);
    std::u16string PDFUserPassword();
    void PDFUserPassword(const std::u16string& value);
    std::u16string PDFOwnerPassword();
    void PDFOwnerPassword(const std::u16string& value);

    // Writes the bytes (a movie, or a page's HTML or text) into the current
    // response with the family's content type, the expiry header when given
    // and "Content-length" for HTTP/1.0 clients. Despite the name nothing is
    // flushed and the response is not ended here. The name is the
    // component's own, kept for pages that derive from it. False (nothing
    // written) without a current context or response.
    bool FlushMovie(int family, const uint8_t* bytes, size_t size, const char* expires);
    // The valid cached movie of the reference (null: the session's own)
    // given to the response as a file, when the host sends files so.
    bool ServeCachedFile(const char16_t* reference, int family);

    // 1 when the user agent counts as Internet Explorer: it contains "msie"
    // and none of the '|'-separated items of the avoid list (null: none).
    static int IsIE(const char16_t* userAgent, const char16_t* avoidList);

    // What the component found out about the request.
    bool IsInternetExplorer() const { return m_isIE; }
    bool IsIESkipRequest() const { return m_isIESkipRequest; }
    bool IsIESkipped() const { return m_isIESkipped; }
    bool IsHTTP10() const { return m_isHTTP10; }
    int ForcedFamily() const { return m_isIEForceFamilyType; }

private:
    void Init();
    // The query of a posted form, built when a page first reads media.query,
    // media.location or media.self: from the form of the request the
    // component was made in, while that request is the thread's current one
    // (else empty).
    static char16_t* BuildPostedQuery(void* context);
    void SetVarText(const std::u16string& name, const std::u16string& value);
    void SetVarInt(const std::u16string& name, long long value);
    void SetVarBool(const std::u16string& name, bool value);
    int GetVarInt(const char16_t* name);
    std::u16string GetVarText(const char16_t* name);
    int ErrorCode() const;
    void LogConflict(const char16_t* message);
    bool FamilyConflict(int family) const;
    // FamilyConflict, and when it is one the log's "The <command> command is
    // trying to emit a different mediaType ..." error.
    bool FamilyConflictLogged(int family, const char16_t* command);
    void WriteEmptyAnswer(int family);
    bool StoreTable(const DataTable& table, const std::vector<size_t>& rows, const std::u16string& dataSetName);
    bool PublishVarTo(const char16_t* varNames, const char16_t* toFormat, const char16_t* arrayName,
                      const char16_t* instanceName);
    bool PublishDataSetTo(const char16_t* dataSetNames, const char16_t* toFormat, const char16_t* instanceName);

    std::unique_ptr<KorvaneClass> m_korvane;
    bool m_alreadyInitialized;
    const HttpRequest* m_formRequest = nullptr;  // compared, read only while current
    bool m_isHTTP10;
    bool m_isIE;
    bool m_isIESkipRequest;
    bool m_isIESkipped;
    int m_isIEForceFamilyType;
    std::u16string m_baseDirectory;
    std::u16string m_template;
    int m_width, m_height;
    Drawing::Color m_color;
    int m_frameRate;
    int m_compress;
    bool m_protect, m_debug;
    std::u16string m_flashVersion, m_pdfVersion;
    std::u16string m_log, m_logTo;
    std::u16string m_pdfPermissions, m_pdfUserPassword, m_pdfOwnerPassword;
};

}  // namespace Korvane
