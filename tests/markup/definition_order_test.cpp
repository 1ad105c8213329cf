// The order in which whole movies define the characters a character needs.
// For each character the root clip's records need, the writer takes the
// breadth-first list that starts with its id and to which every listed
// character appends the ids its CollectIds reports, duplicates kept, and
// walks it from its end back to its second element: each id not defined yet
// is defined there, the character itself last. ReferenceOrder builds that
// list literally; the movies' definition tags must come in its order, for a
// table of small graphs built in code, for a few hundred random acyclic
// ones, and for templates with fonts and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "engine_movie.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "movie/button.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/shape.h"
#include "swf/flash_output.h"
#include "movie/swf_tags.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Literal lists longer than this are a fault of the test's graph.
constexpr size_t kMaxLiteralList = 200000;

std::vector<int32_t> CollectedIds(DictionaryClass& dict, int32_t id)
{
    std::vector<int32_t> ids;
    DictionaryEntry* entry = dict.FindById(id);
    if (!entry || !entry->object) return ids;
    MFileClass list(64);
    const int n = entry->object->CollectIds(&list);
    ids.resize(size_t(n));
    if (n > 0) llMemCopy(ids.data(), list.mgetstartpointer(), 4u * uint32_t(n));
    return ids;
}

// Characters that a definition tag stands for (scripts are written in
// place, the root clip is the movie).
bool WritesADefinition(DictionaryClass& dict, int32_t id)
{
    DictionaryEntry* entry = dict.FindById(id);
    return entry && entry->object && (entry->families & 1) && entry != dict.RootEntry() &&
           entry->object->kind != OBJECT_SCRIPT;
}

// The ids the root's records define, in record order.
std::vector<int32_t> RootDefines(DictionaryClass& dict)
{
    std::vector<int32_t> ids;
    MovieClipClass* root = dict.Root();
    for (uint32_t i = 0; root && i < root->records.count; ++i) {
        const ControlRecord* r = root->RecordAt(i);
        if (r->type == CONTROL_PLACE && (r->place.flags & PLACE_ID)) ids.push_back(int32_t(r->place.id));
        if (r->type == CONTROL_REF) ids.push_back(int32_t(r->ref.id));
        if (r->type == CONTROL_EXPORT) ids.push_back(int32_t(r->exportAsset.id));
        if (r->type == CONTROL_AUDIO && r->audio.audioType == AUDIO_TYPE_EVENT) ids.push_back(int32_t(r->audio.id));
    }
    return ids;
}

// The definitions of the movie, walking every literal list from its end.
std::vector<int32_t> ReferenceOrder(DictionaryClass& dict)
{
    std::vector<int32_t> order;
    std::set<int32_t> written;
    auto define = [&](int32_t id) {
        if (written.count(id)) return;
        written.insert(id);
        if (WritesADefinition(dict, id)) order.push_back(id);
    };
    for (int32_t id : RootDefines(dict)) {
        if (written.count(id)) continue;
        std::vector<int32_t> list{id};
        for (size_t i = 0; i < list.size(); ++i) {
            for (int32_t ref : CollectedIds(dict, list[i])) list.push_back(ref);
            if (list.size() > kMaxLiteralList) {
                ADD_FAILURE() << "the literal list of " << id << " is too long for the test";
                return order;
            }
        }
        for (size_t k = list.size() - 1; k >= 1; --k) {
            DictionaryEntry* entry = dict.FindById(list[k]);
            if (entry && entry->object && entry->object->kind == OBJECT_SCRIPT) continue;
            define(list[k]);
        }
        define(id);
    }
    return order;
}

struct MovieTags : EngineMovie {
    using EngineMovie::Tags;
};

// The character ids of a movie's definition tags, in file order.
std::vector<int32_t> DefinedIds(const Bytes& movie)
{
    std::vector<int32_t> ids;
    for (const swftest::Tag& tag : MovieTags::Tags(movie)) {
        const SwfTagInfo* info = FindSwfTag(tag.code);
        if (info && info->definesCharacter && tag.body.size() >= 2)
            ids.push_back(int32_t(tag.body[0] | (tag.body[1] << 8)));
    }
    return ids;
}

// The movie of a dictionary's root clip, written by the Flash output.
Bytes WriteMovie(DictionaryClass& dict, EnvStoreClass& env)
{
    Bytes bytes;
    FlashOutputClass* out = new FlashOutputClass();
    out->SetDictionary(&dict);
    EXPECT_EQ(out->SetEnvironment(dict.RootEntry()), 1);
    EXPECT_EQ(out->ReadSettings(&env), 1);
    EXPECT_EQ(out->WriteAllFrames(), 1);
    EXPECT_EQ(out->Finish(), 1);
    uint32_t size = 0;
    uint8_t* data = out->GetDataAndSize(&size);
    if (data) bytes.assign(data, data + size);
    llMemFree(data);
    out->Delete(1);
    return bytes;
}

// --- graphs built in code ---------------------------------------------------------

// A node is a shape (no references), a clip placing its references, or a
// button showing them, one state each in turn.
enum NodeKind { SHAPE, CLIP, BUTTON };

struct Graph {
    std::vector<NodeKind> kinds;
    std::vector<std::vector<int>> refs;  // node -> referenced nodes, in order
    std::vector<int> placed;             // nodes the root places, in order
    std::vector<int> addOrder;           // order of Add (ids); empty: node order
};

class Movie {
public:
    explicit Movie(const Graph& g)
    {
        EXPECT_EQ(dict.CreateRoot(), 1);
        dict.SetEnvironment(&env);
        env.data.SetVarString(u"media.compress", u"no");
        const size_t n = g.kinds.size();
        objects.resize(n);
        ids.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (g.kinds[i] == SHAPE) {
                ShapeClass* shape = new ShapeClass();
                shape->SetSolidFill(0x102030u + uint32_t(i), SHAPE_SIDE_LEFT, 0);
                shape->Rectangle(0, 0, 20 * int32_t(i + 1), 20, 1);
                objects[i] = shape;
            } else if (g.kinds[i] == CLIP) {
                objects[i] = new MovieClipClass();
            } else {
                objects[i] = new ButtonClass();
            }
        }
        std::vector<int> order = g.addOrder;
        if (order.empty())
            for (size_t i = 0; i < n; ++i) order.push_back(int(i));
        for (int i : order) {
            int32_t id = -1;
            EXPECT_EQ(dict.Add(objects[size_t(i)], 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
            ids[size_t(i)] = id;
        }
        for (size_t i = 0; i < n; ++i) {
            uint32_t depth = 1;
            for (int to : g.refs[i]) {
                if (g.kinds[i] == CLIP) {
                    EXPECT_EQ(static_cast<MovieClipClass*>(objects[i])
                                  ->AddPlace(PLACE_ID, depth, uint32_t(ids[size_t(to)]), objects[size_t(to)], nullptr,
                                             nullptr, nullptr, 0, 0, nullptr),
                              1);
                } else if (g.kinds[i] == BUTTON) {
                    const int32_t state = int32_t(1u << ((depth - 1) % 4));
                    EXPECT_EQ(static_cast<ButtonClass*>(objects[i])
                                  ->AddRecord(state, ids[size_t(to)], objects[size_t(to)], int32_t(depth), nullptr,
                                              nullptr),
                              1);
                }
                ++depth;
            }
        }
        uint32_t depth = 1;
        for (int node : g.placed)
            EXPECT_EQ(dict.Root()->AddPlace(PLACE_ID, depth++, uint32_t(ids[size_t(node)]), objects[size_t(node)],
                                            nullptr, nullptr, nullptr, 0, 0, nullptr),
                      1);
    }

    Bytes Write() { return WriteMovie(dict, env); }

    // The ids of nodes.
    std::vector<int32_t> Ids(std::initializer_list<int> nodes) const
    {
        std::vector<int32_t> out;
        for (int node : nodes) out.push_back(ids[size_t(node)]);
        return out;
    }

    EnvStoreClass env;  // the dictionary logs through it until it is gone
    DictionaryClass dict;
    std::vector<MovieObjectClass*> objects;
    std::vector<int32_t> ids;
};

int Warnings(const EnvStoreClass& env, int code)
{
    int count = 0;
    for (uint32_t i = 0; i < env.GetLogCount(); ++i)
        if (env.GetLogRecordAt(i)->code == code) ++count;
    return count;
}

struct GraphCase {
    const char* name;
    Graph graph;
    std::vector<int> want;  // the nodes in definition order, worked out by hand
};

TEST(DefinitionOrder, SmallGraphsFollowTheLiteralList)
{
    const GraphCase cases[] = {
        // 0 places 1, which places 2, which places 3.
        {"chain", {{CLIP, CLIP, CLIP, SHAPE}, {{1}, {2}, {3}, {}}, {0}, {}}, {3, 2, 1, 0}},
        // Up 1, over 2, down 3, hit 1 again: the list [0, 1, 2, 3, 1].
        {"button with a shared state",
         {{BUTTON, SHAPE, SHAPE, SHAPE}, {{1, 2, 3, 1}, {}, {}, {}}, {0}, {}},
         {1, 3, 2, 0}},
        {"clip with two shapes", {{CLIP, SHAPE, SHAPE}, {{1, 2}, {}, {}}, {0}, {}}, {2, 1, 0}},
        // 0 places 1 and 2, both place 3: [0, 1, 2, 3, 3].
        {"diamond", {{CLIP, CLIP, CLIP, SHAPE}, {{1, 2}, {3}, {3}, {}}, {0}, {}}, {3, 2, 1, 0}},
        // A shape met early and again deeper is defined at its deepest
        // place: [0, 1, 3, 2, 3] walked back gives 3, 2, 1.
        {"shape shared across levels", {{CLIP, CLIP, SHAPE, SHAPE}, {{1, 3}, {2, 3}, {}, {}}, {0}, {}}, {3, 2, 1, 0}},
        {"sprite inside a sprite", {{CLIP, CLIP, SHAPE, SHAPE}, {{1, 3}, {2}, {}, {}}, {0}, {}}, {2, 3, 1, 0}},
        // A clip placed at the root after another that holds it: defined
        // with the first.
        {"two root placements sharing a clip",
         {{CLIP, CLIP, SHAPE, SHAPE}, {{1, 3}, {2}, {}, {}}, {0, 1}, {}},
         {2, 3, 1, 0}},
        // Ids given in another order than the nodes: the order follows the
        // references, not the ids.
        {"ids against the references",
         {{CLIP, SHAPE, SHAPE, SHAPE}, {{1, 2, 3}, {}, {}, {}}, {0}, {3, 1, 2, 0}},
         {3, 2, 1, 0}},
        {"button showing a clip and a shape",
         {{BUTTON, CLIP, SHAPE, SHAPE}, {{1, 2}, {3}, {}, {}}, {0}, {}},
         {3, 2, 1, 0}},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie(c.graph);
        const Bytes bytes = movie.Write();
        std::vector<int32_t> want;
        for (int node : c.want) want.push_back(movie.ids[size_t(node)]);
        EXPECT_EQ(ReferenceOrder(movie.dict), want);
        EXPECT_EQ(DefinedIds(bytes), want);
        EXPECT_EQ(Warnings(movie.env, kDictionaryCycleCode), 0);
    }
}

// A random acyclic graph: node i references only nodes after it; the root
// places node 0 and sometimes others. Graphs whose literal lists would be
// long are drawn again.
Graph RandomGraph(std::mt19937& random)
{
    for (;;) {
        Graph g;
        const int n = 2 + int(random() % 11);
        g.kinds.resize(size_t(n));
        g.refs.resize(size_t(n));
        for (int i = n - 1; i >= 0; --i) {
            const int later = n - 1 - i;
            const int count = later ? int(random() % 5) : 0;
            for (int k = 0; k < count; ++k) g.refs[size_t(i)].push_back(i + 1 + int(random() % later));
            if (g.refs[size_t(i)].empty())
                g.kinds[size_t(i)] = SHAPE;
            else
                g.kinds[size_t(i)] = random() % 4 == 0 ? BUTTON : CLIP;
        }
        // Buttons show shapes and clips, never buttons.
        for (int i = 0; i < n; ++i)
            for (int& to : g.refs[size_t(i)])
                if (g.kinds[size_t(to)] == BUTTON && g.kinds[size_t(i)] == BUTTON) g.kinds[size_t(i)] = CLIP;
        g.placed.push_back(0);
        for (int i = 1; i < n; ++i)
            if (random() % 5 == 0) g.placed.push_back(i);
        for (int i = 0; i < n; ++i) g.addOrder.push_back(i);
        std::shuffle(g.addOrder.begin(), g.addOrder.end(), random);
        // Paths from node 0: the length of its literal list.
        std::vector<double> paths(size_t(n), 0.0);
        paths[0] = 1.0;
        double total = 0;
        for (int i = 0; i < n; ++i) {
            total += paths[size_t(i)];
            for (int to : g.refs[size_t(i)]) paths[size_t(to)] += paths[size_t(i)];
        }
        if (total <= 20000) return g;
    }
}

TEST(DefinitionOrder, RandomAcyclicGraphsFollowTheLiteralList)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("graph " + std::to_string(round));
        Movie movie(RandomGraph(random));
        const Bytes bytes = movie.Write();
        const std::vector<int32_t> want = ReferenceOrder(movie.dict);
        ASSERT_EQ(DefinedIds(bytes), want);
        ASSERT_EQ(Warnings(movie.env, kDictionaryCycleCode), 0);
    }
}

TEST(DefinitionOrder, CyclesAreCutWithAWarning)
{
    // 0 places 1 and a shape 3; 1 places 2, which places 1 again: the
    // reference back from 2 to 1 is left out, so 1 comes after 2.
    Graph g{{CLIP, CLIP, CLIP, SHAPE}, {{1, 3}, {2}, {1, 3}, {}}, {0}, {}};
    Movie movie(g);
    const Bytes bytes = movie.Write();
    EXPECT_EQ(DefinedIds(bytes), movie.Ids({3, 2, 1, 0}));
    EXPECT_EQ(Warnings(movie.env, kDictionaryCycleCode), 1);

    // A clip that places itself.
    Graph self{{CLIP, SHAPE}, {{0, 1}, {}}, {0}, {}};
    Movie again(self);
    EXPECT_EQ(DefinedIds(again.Write()), again.Ids({1, 0}));
    EXPECT_EQ(Warnings(again.env, kDictionaryCycleCode), 1);
}

// A clip whose CollectIds calls are counted: the work of one walk.
class CountedClip : public MovieClipClass {
public:
    explicit CountedClip(int* calls) : calls(calls) {}
    int CollectIds(MFileClass* idList) override
    {
        ++*calls;
        return MovieClipClass::CollectIds(idList);
    }

private:
    int* calls;
};

TEST(DefinitionOrder, NestedDiamondsAreWalkedOnce)
{
    // 30 diamonds, one inside the other: top i places left i and right i,
    // which both place top i + 1. The literal list of the outermost top has
    // more than 2^30 entries; the walk asks each clip for its references
    // once.
    constexpr int kDiamonds = 30;
    DictionaryClass dict;
    ASSERT_EQ(dict.CreateRoot(), 1);
    EnvStoreClass env;
    env.data.SetVarString(u"media.compress", u"no");
    int calls = 0;
    std::vector<MovieClipClass*> clips;
    std::vector<int32_t> ids;
    for (int i = 0; i < 3 * kDiamonds + 1; ++i) {
        clips.push_back(new CountedClip(&calls));
        int32_t id = -1;
        ASSERT_EQ(dict.Add(clips.back(), 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
        ids.push_back(id);
    }
    auto place = [&](int from, int to, uint32_t depth) {
        ASSERT_EQ(clips[size_t(from)]->AddPlace(PLACE_ID, depth, uint32_t(ids[size_t(to)]), clips[size_t(to)], nullptr,
                                                nullptr, nullptr, 0, 0, nullptr),
                  1);
    };
    for (int i = 0; i < kDiamonds; ++i) {
        const int top = 3 * i, left = top + 1, right = top + 2, next = top + 3;
        place(top, left, 1);
        place(top, right, 2);
        place(left, next, 1);
        place(right, next, 1);
    }
    ASSERT_EQ(dict.Root()->AddPlace(PLACE_ID, 1, uint32_t(ids[0]), clips[0], nullptr, nullptr, nullptr, 0, 0, nullptr),
              1);

    calls = 0;
    const Bytes bytes = WriteMovie(dict, env);
    EXPECT_EQ(calls, int(clips.size()));

    // Deepest first; inside each diamond the right clip before the left
    // (the last reference to the next top is the right one's).
    std::vector<int32_t> want{ids[3 * kDiamonds]};
    for (int i = kDiamonds - 1; i >= 0; --i) {
        want.push_back(ids[size_t(3 * i + 2)]);
        want.push_back(ids[size_t(3 * i + 1)]);
        want.push_back(ids[size_t(3 * i)]);
    }
    EXPECT_EQ(DefinedIds(bytes), want);
}

// --- templates -----------------------------------------------------------------------

using DefinitionOrderOfTemplates = EngineMovie;

TEST_F(DefinitionOrderOfTemplates, FontsAndTextsFollowTheLiteralList)
{
    const char16_t* templates[] = {
        // Two texts in two faces inside a clip, and a field in a third.
        u"<Media width='200' height='100'/>"
        u"<MovieClip><Text font='DejaVu Sans' size='12' pos='0,0'>ab</Text>"
        u"<Text font='Bitstream Vera Sans' size='12' pos='0,20'>cd</Text>"
        u"<Shape><FillColor color='#ff0000'/><Rect pos='0,40' size='10,10'/></Shape></MovieClip>"
        u"<TextField font='Liberation Sans' fontsize='12' pos='0,60' size='100,20'>ef</TextField>",
        // The same face in a clip's text and in a button's state.
        u"<Media width='200' height='100'/>"
        u"<Button><State type='up'><Text font='DejaVu Sans' size='12'>up</Text></State>"
        u"<State type='over,down,hit'><Shape><FillColor color='#00ff00'/><Rect pos='0,0' size='20,10'/></Shape>"
        u"</State></Button>"
        u"<MovieClip pos='50,50'><Text font='DejaVu Sans' size='12'>clip</Text>"
        u"<MovieClip><Text font='Bitstream Vera Sans' size='12'>inner</Text></MovieClip></MovieClip>",
        // Texts, a field and a shape at the root, most of them after their
        // font is written (each defined then without a dependency list).
        u"<Media width='200' height='100'/>"
        u"<Text font='DejaVu Sans' size='12' pos='0,0'>ab</Text>"
        u"<Text font='DejaVu Sans' size='12' pos='0,20'>cd</Text>"
        u"<Text font='Bitstream Vera Sans' size='12' pos='0,40'>ef</Text>"
        u"<TextField font='DejaVu Sans' fontsize='12' pos='0,60' size='100,20'>gh</TextField>"
        u"<Shape><FillColor color='#0000ff'/><Rect pos='0,80' size='10,10'/></Shape>"
        u"<Text font='Bitstream Vera Sans' size='12' pos='50,0'>ij</Text>",
    };
    for (const char16_t* text : templates) {
        engine =
            std::make_unique<KorvaneClass>(std::u16string(dir.path().begin(), dir.path().end()).append(u"/").c_str(),
                                           kHostKindWebComponent);
        engine->SetMarkupRoad(MarkupRoadForEngine());
        const Bytes movie = Render(text);
        ASSERT_FALSE(movie.empty());
        const std::vector<int32_t> want = ReferenceOrder(*engine->GetDictionary());
        EXPECT_GE(want.size(), 5u);
        EXPECT_EQ(DefinedIds(movie), want);
    }
}

}  // namespace
