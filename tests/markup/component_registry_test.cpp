// The component registry: which file it is read from, the file format, the
// built-in components and the lookups; then the tags that take a component
// (<Place>, <Param>, <Use>, <InjectData>) with and without a registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/sha256.h"
#include "markup/component_registry.h"
#include "movie/clip_actions.h"
#include "script/script.h"
#include "tag_test_support.h"

namespace {

std::string Text(const char16_t* text) { return text ? U8(text) : std::string("<null>"); }

class Registry : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(dir.file(name), std::ios::binary) << content;
    }
    int Load()
    {
        registry.SetBaseDirectory(dir.wide("").c_str());
        return registry.Load();
    }
    // The ids of the entries, in order.
    std::string Ids()
    {
        std::string out;
        for (uint32_t i = 0; i < registry.GetCount(); i++) out += (i ? "," : "") + Text(registry.GetEntry(i)->id);
        return out;
    }

    TempDir dir;
    ComponentRegistryClass registry;
};

TEST_F(Registry, BuiltInComponentsWithoutFiles)
{
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(registry.GetCount(), 7u);
    EXPECT_EQ(Ids(),
              "FPushButtonSymbol,FCheckBoxSymbol,FRadioButtonSymbol,FComboBoxSymbol,FListBoxSymbol,"
              "FScrollBarSymbol,FScrollPaneSymbol");
    // By name and by id, in any case.
    for (const char16_t* key : {u"PushButton", u"pushbutton", u"FPUSHBUTTONSYMBOL", u"fPushButtonSymbol"}) {
        const ComponentEntry* entry = registry.Find(key);
        ASSERT_NE(entry, nullptr) << U8(key);
        EXPECT_EQ(Text(entry->id), "FPushButtonSymbol");
    }
    EXPECT_EQ(registry.Find(u"Push"), nullptr);
    const ComponentEntry* list = registry.FindA("ListBox");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parametercount, 4u);
    EXPECT_EQ(Text(list->Parameter(2)->name), "selectMultiple");
    EXPECT_EQ(Text(list->Parameter(2)->defaultvalue), "false");
    EXPECT_EQ(Text(list->injectscript).rfind("<PublishDataSet dataset=\"{_dataset}\"", 0), 0u);
    EXPECT_EQ(registry.Find(u"PushButton")->injectscript, nullptr);
    // Every component's parameters have a variable to receive them.
    for (uint32_t i = 0; i < registry.GetCount(); i++)
        for (uint32_t p = 0; p < registry.GetEntry(i)->parametercount; p++)
            EXPECT_NE(registry.GetEntry(i)->Parameter(p)->variable, nullptr);
}

// The built-in text is assembled from a table: it must stay the registry
// file it has always been, byte for byte (its length and SHA-256 digest).
TEST(BuiltInRegistry, TextIsUnchanged)
{
    const std::string text = ComponentRegistryBuiltInText();
    EXPECT_EQ(text.size(), 3854u);
    uint8_t digest[SHA256Class::kDigestBytes];
    llSHA256(text.data(), text.size(), digest);
    std::string hex;
    for (uint8_t byte : digest) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    EXPECT_EQ(hex, "a610db804654395d8f6cc1093d58afa6d8c2afe51074a67074c5ce364a5072d5");
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<registry version=\"7\">\n", 0), 0u);
    EXPECT_EQ(text.compare(text.size() - 12, 12, "</registry>\n"), 0);
}

TEST_F(Registry, MainFileThenLocalFileThenBuiltIn)
{
    const std::string main = "<registry><component name='Main' id='mainId'/></registry>";
    const std::string local = "<registry><component name='Local' id='localId'/></registry>";
    struct {
        const char* what;
        bool main, mainIsFolder, local;
        const char* ids;
    } cases[] = {
        {"both", true, false, true, "mainId"},
        // The local file counts when the main one is missing or unreadable.
        {"local only", false, false, true, "localId"},
        {"main unreadable", false, true, true, "localId"},
        {"main only", true, false, false, "mainId"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir.file("componentregistry.settings"));
        std::filesystem::remove_all(dir.file("componentregistry-local.settings"));
        if (c.main) Write("componentregistry.settings", main);
        if (c.mainIsFolder) std::filesystem::create_directory(dir.file("componentregistry.settings"));
        if (c.local) Write("componentregistry-local.settings", local);
        ASSERT_EQ(Load(), 1) << c.what;
        EXPECT_EQ(Ids(), c.ids) << c.what;
    }
    // Each attempt starts from an empty registry: loading again replaces.
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(Ids(), "mainId");
    // A single file, or the built-in text when it cannot be read.
    ASSERT_EQ(registry.LoadFile(dir.wide("nothing.xml").c_str()), 1);
    EXPECT_EQ(registry.GetCount(), 8u);
}

TEST_F(Registry, FileFormat)
{
    Write("componentregistry.settings",
          "\xef\xbb\xbf<?xml version='1.0'?>\n"
          "<anything><group><deeper>"
          "<component name='Grid' id='DataGridSymbol' version='2'>"
          "<parameter type='NUMBER' name='rows' variable='rowCount' defaultValue='5'/>"
          "<parameter name='Label' defaultValue='&quot;Grid&quot;'/>"
          "<parameter type='LIST' name='mode' variable='m'><value>a</value><value>b</value></parameter>"
          "<injectScript>&lt;Script&gt;{_instance}.go('{_dataset}');&lt;/Script&gt;</injectScript>"
          "<injectScript>second</injectScript>"
          "</component></deeper></group>"
          "<component name='NoId'/>"
          "<component id='Nameless'><parameter name='p'/></component>"
          "<component name='Same' id='same'/>"
          "<component name='grid' id='SecondGrid'/>"
          "</anything>");
    ASSERT_EQ(Load(), 1);
    // Without an id nothing is stored; without a name the entry is stored
    // but cannot be found.
    EXPECT_EQ(Ids(), "DataGridSymbol,Nameless,same,SecondGrid");
    EXPECT_EQ(registry.Find(u"Nameless"), nullptr);
    EXPECT_EQ(registry.Find(u"NoId"), nullptr);
    EXPECT_EQ(Text(registry.Find(u"SAME")->id), "same");
    // The first of equal names wins; the later one is still found by its id.
    EXPECT_EQ(Text(registry.Find(u"grid")->id), "DataGridSymbol");
    EXPECT_EQ(Text(registry.Find(u"secondgrid")->id), "SecondGrid");

    const ComponentEntry* grid = registry.Find(u"datagridsymbol");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->parametercount, 3u);
    EXPECT_EQ(Text(grid->Parameter(0)->variable), "rowCount");
    EXPECT_EQ(grid->Parameter(1)->variable, nullptr);
    EXPECT_EQ(Text(grid->Parameter(1)->defaultvalue), "\"Grid\"");
    EXPECT_EQ(grid->Parameter(2)->defaultvalue, nullptr);
    EXPECT_EQ(grid->Parameter(2)->valuecount, 0);
    EXPECT_EQ(Text(grid->injectscript), "<Script>{_instance}.go('{_dataset}');</Script>");

    uint32_t index = 99;
    EXPECT_EQ(ComponentRegistryClass::FindParameter(grid, u"ROWS", &index), grid->Parameter(0));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(ComponentRegistryClass::FindParameter(grid, u"rowcount", &index), grid->Parameter(0));
    EXPECT_EQ(ComponentRegistryClass::FindParameter(grid, u"M", &index), grid->Parameter(2));
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(ComponentRegistryClass::FindParameter(grid, u"value", &index), nullptr);
    EXPECT_EQ(ComponentRegistryClass::FindParameter(registry.GetEntry(3), u"x", &index), nullptr);

    // 8-bit names are Windows-1252.
    Write("componentregistry.settings", "<r><component name='Bouton\xe9' id='b'/></r>");
    ASSERT_EQ(Load(), 1);
    EXPECT_NE(registry.FindA("Bouton\xe9"), nullptr);
    EXPECT_NE(registry.Find(u"BOUTON\u00c9"), nullptr);
}

// ------------------------------------------------------------ the tags

class ComponentTags : public TagTest {
protected:
    void SetUp() override
    {
        TagTest::SetUp();
        registry.SetBaseDirectory(dir.wide("").c_str());
        ASSERT_EQ(registry.Load(), 1);
        env.registry = &registry;
    }
    void TearDown() override { env.registry = nullptr; }

    // The text of the initialize script a placement carries.
    std::string ParameterScript(uint32_t record)
    {
        const ControlRecord* r = Root()->RecordAt(record);
        if (!r || r->type != CONTROL_PLACE || !(r->place.flags & PLACE_CLIP_ACTIONS)) return "<none>";
        const ClipActionList* list = r->place.clipActions;
        if (list->count != 1 || list->items[0].eventFlags != CLIP_EVENT_INITIALIZE) return "<other>";
        const char* text = list->items[0].action->text;
        return text ? text : "";
    }
    std::string MessageTexts()
    {
        std::string out;
        for (const LoggedMessage& m : Messages()) out += std::to_string(m.code) + " " + m.message + "\n";
        return out;
    }
    // The frame scripts the root references, in order.
    std::vector<std::string> FrameScripts()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < Root()->records.count; i++) {
            const ControlRecord* r = Root()->RecordAt(i);
            if (r->type != CONTROL_REF) continue;
            MovieObjectClass* object = dictionary.GetObject(int32_t(r->ref.id), 0);
            if (object && object->kind == OBJECT_SCRIPT)
                out.push_back(static_cast<ScriptClass*>(object)->text ? static_cast<ScriptClass*>(object)->text : "");
        }
        return out;
    }

    ComponentRegistryClass registry;
};

// The component's clip, defined under its id.
const char16_t kButtonClip[] = u"<MovieClip id='FPushButtonSymbol'></MovieClip>";

TEST_F(ComponentTags, PlaceMapsParametersAndFillsDefaults)
{
    ASSERT_EQ(Parse(std::u16string(kButtonClip) +
                    u"<Place component='pushbutton'><Param name='Label' value='OK'/><Param name='extra' value='3'/>"
                    u"</Place><Label name='after'/>"),
              1);
    // The clip places itself, then the component is placed with its script.
    EXPECT_EQ(Records(Root()), "P5 d1 #2 @0,0 / P105 d2 #2 @0,0 / L:after");
    EXPECT_EQ(ParameterScript(1), "label=\"OK\";\nextra=3;\nclickHandler=\"\";\n\n");
    EXPECT_EQ(MessageTexts(),
              "114 Mapped component name 'pushbutton' into id 'FPushButtonSymbol' at line 1\n"
              "121 Mapped component parameter name 'Label' to variable 'label' at line 1\n"
              "122 Auto-inserted missing parameter 'clickHandler' set to '' at line 1\n");

    // Without children every parameter gets its default, written as a value
    // (a default that is text becomes a string, never code).
    env.Clear();
    ASSERT_EQ(Parse(u"<MovieClip id='FScrollPaneSymbol'></MovieClip><Place component='ScrollPane'/>"), 1);
    EXPECT_EQ(ParameterScript(4), "scrollContent=\"\";\nhScroll=\"auto\";\nvScroll=\"auto\";\ndragContent=false;\n\n");
}

TEST_F(ComponentTags, PlaceErrors)
{
    // A registered component whose clip the movie lacks; an unknown name
    // falls back to "id".
    ASSERT_EQ(Parse(u"<Place component='CheckBox'/><Place component='Unknown'/>"
                    u"<MovieClip id='own'></MovieClip><Place component='Unknown' id='own'/>"),
              1);
    EXPECT_EQ(Codes(), (std::vector<int>{114, 115, 116}));
    EXPECT_EQ(Messages()[1].message, "Unknown component 'CheckBox' at line 1");
    EXPECT_EQ(Records(Root()), "P5 d1 #2 @0,0 / P5 d2 #2 @0,0");
    EXPECT_EQ(ParameterScript(1), "<none>");
}

TEST_F(ComponentTags, WithoutARegistryComponentsFindNothing)
{
    env.registry = nullptr;
    ASSERT_EQ(Parse(std::u16string(kButtonClip) +
                    u"<Place component='PushButton'/><Place component='PushButton' id='FPushButtonSymbol'>"
                    u"<Param name='label' value='x'/></Place>"
                    u"<Use component='PushButton'/><Use component='FPushButtonSymbol'/>"
                    u"<InjectData dataset='d' instance='i' id='FListBoxSymbol'/>"),
              1);
    // <Place> needs an id; parameters go as written; <Use> takes the
    // component text as an export name; <InjectData> takes its default
    // (which finds no data set d).
    EXPECT_EQ(Codes(), (std::vector<int>{116, 117, 144, 147}));
    EXPECT_EQ(ParameterScript(1), "label=\"x\";\n\n");
    EXPECT_EQ(RecordText(Root()->RecordAt(2)), "F #2");
}

TEST_F(ComponentTags, UseFindsTheComponentsCharacter)
{
    ASSERT_EQ(Parse(std::u16string(kButtonClip) +
                    u"<MovieClip id='PushButton'></MovieClip>"
                    u"<Use component='pushbutton'/><Use id='#2' component='nothing'/><Use component='ListBox'/>"
                    u"<Use component='nothing'/><Use/>"),
              1);
    // An exported character of the name comes first, then the registry.
    EXPECT_EQ(Records(Root()), "P5 d1 #2 @0,0 / P5 d2 #4 @0,0 / F #4 / F #2");
    EXPECT_EQ(Codes(), (std::vector<int>{117, 117, 125}));
    EXPECT_EQ(Messages()[0].message, "Unknown id 'ListBox' at line 1");
    EXPECT_EQ(Messages()[1].message, "Unknown id 'nothing' at line 1");

    env.Clear();
    MovieClipClass* root = Root();
    uint32_t before = root->records.count;
    ASSERT_EQ(Parse(u"<MovieClip id='Other'></MovieClip><Use component='FPushButtonSymbol'/><Use component='radio'/>"),
              1);
    EXPECT_EQ(RecordText(root->RecordAt(before + 1)), "F #2");
    EXPECT_EQ(Codes(), std::vector<int>{117});
}

TEST_F(ComponentTags, InjectDataUsesTheComponentsScript)
{
    ASSERT_EQ(env.data.CreateDataSetFromString(u"fruit", u"<name,code>\napple,1\npear,2\n"), 1);
    ASSERT_EQ(Parse(u"<MovieClip id='FListBoxSymbol'></MovieClip><Place id='FListBoxSymbol' name='list'/>"
                    u"<InjectData dataset='fruit' instance='list'/>"),
              1);
    EXPECT_EQ(Codes(), std::vector<int>{}) << MessageTexts();
    EXPECT_EQ(Var(u"_dataset"), "fruit");
    EXPECT_EQ(Var(u"_instance"), "list");
    std::vector<std::string> scripts = FrameScripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0],
              "__korvaneRows=new Array();__korvaneRows[0] = new "
              "Array();__korvaneRows[0][0]=\"apple\";__korvaneRows[0][1]=\"1\";"
              "__korvaneRows[1] = new Array();__korvaneRows[1][0]=\"pear\";__korvaneRows[1][1]=\"2\";\n");
    EXPECT_EQ(scripts[1],
              "list.removeAll();\nfor (var i = 0; i != __korvaneRows.length; i++) "
              "list.addItem(__korvaneRows[i][0], __korvaneRows[i][1]);\n");

    // A component without a script of its own takes the default one; a data
    // set name that is no name is refused before it reaches the markup.
    env.Clear();
    ASSERT_EQ(Parse(u"<InjectData dataset='fruit' instance='b' id='PushButton'/>"
                    u"<InjectData dataset='x&quot;/&gt;&lt;Script&gt;evil()' instance='list' id='ListBox'/>"),
              1);
    EXPECT_EQ(Codes(), (std::vector<int>{144, 139}));
}

}  // namespace
