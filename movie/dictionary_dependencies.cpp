// DictionaryClass::CollectDependencies: the characters one character needs,
// in the order the Flash writer defines them.
//
// The order is that of the breadth-first list in which every listed
// character appends the ids its CollectIds reports, duplicates kept, walked
// from its end: each character is defined where that walk first meets it,
// which is its last place in the list. That list repeats shared characters
// once per path to them and grows exponentially for nested diamonds, so it
// is never built. A character's last place is on its longest path from the
// given character (the deepest level it reaches) and, among those paths, on
// the one that is greatest when compared from the top, one CollectIds
// position after the other. So the characters are sorted by the level of
// their longest path, and inside a level by the order in which the level
// above, walked in its own order, reaches them for the last time. Every
// step is linear in the characters and references met.
//
// A reference back to a character still being walked (a cycle) would make
// the list endless; the depth-first walk that finds the characters leaves
// such references out and logs a warning.
#include <cstring>

#include "engine/env_store.h"
#include "foundation/mfile.h"
#include "foundation/mhash.h"
#include "foundation/mvector.h"
#include "movie/dictionary.h"

namespace {

// Buckets of the id-to-node table of one walk (it grows with the walk).
constexpr uint32_t kNodeBuckets = 13;
constexpr uint32_t kNodeChainLoad = 2;
// A reference left out (a cycle), in the reference store.
constexpr uint32_t kCutReference = 0xffffffffu;
constexpr uint32_t kNoLevel = 0xffffffffu;

struct DependencyNode {
    int32_t id;
    uint32_t first;  // index of its first reference in the reference store
    uint32_t count;  // references (CollectIds positions)
    uint32_t level;  // length of the longest path from the given character
    uint32_t mark;   // walk state, then the last level that listed it
};

enum : uint32_t { NODE_OPEN = 0, NODE_DONE = 1 };

struct WalkFrame {
    uint32_t node;
    uint32_t next;  // index of its next reference to follow
};

uint32_t ReadU32(const MFileClass& store, uint32_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, store.mgetstartpointer() + 4u * index, 4);
    return value;
}

void WriteU32(MFileClass& store, uint32_t index, uint32_t value)
{
    std::memcpy(store.mgetstartpointer() + 4u * index, &value, 4);
}

// The characters reachable from one character and their references. The
// reference store holds the ids that CollectIds reported, each replaced by
// the node it names once the walk has followed it.
class DependencyGraph {
public:
    DependencyGraph()
        : nodeIndex(kNodeBuckets, MHASH_KEY_INT, 0),
          nodes(512, 1024, 2.0f),
          references(256, 512, 2.0f),
          finished(256, 512, 2.0f),
          stack(256, 512, 2.0f)
    {
        nodeIndex.msetgrowth(kNodeChainLoad);
    }

    // Depth-first from the given character, whose references are given;
    // `finished` receives the nodes in post-order. Cycles are cut (logged
    // through env). 1, 0 when memory runs out.
    int Walk(DictionaryClass* dictionary, int32_t id, const MFileClass& idReferences, EnvStoreClass* env);
    // Sets every node's level to its longest path from the first node.
    void Level();
    // Appends the ids in definition order read backwards (the given id
    // first). 1, 0 when memory runs out.
    int List(MFileClass* idList);

private:
    // A node and its references: those of the character, or the given ones.
    int64_t AddNode(DictionaryClass* dictionary, int32_t id, const MFileClass* given);
    uint32_t Reference(const DependencyNode& node, uint32_t k) const { return ReadU32(references, node.first + k); }

    MHashClass nodeIndex;  // id -> node index
    MVector<DependencyNode> nodes;
    MFileClass references;       // u32 per reference
    MVector<uint32_t> finished;  // nodes in post-order
    MVector<WalkFrame> stack;
};

int64_t DependencyGraph::AddNode(DictionaryClass* dictionary, int32_t id, const MFileClass* given)
{
    DependencyNode node;
    node.id = id;
    node.first = references.position / 4;
    node.level = 0;
    node.mark = NODE_OPEN;
    if (given) {
        if (references.mwrite(given->mgetstartpointer(), given->position) != given->position) return -1;
    } else if (DictionaryEntry* entry = dictionary->FindById(id)) {
        if (entry->object) entry->object->CollectIds(&references);
    }
    if (references.position % 4 != 0) return -1;  // a reference was cut short
    node.count = references.position / 4 - node.first;
    const int64_t index = nodes.madd(node);
    if (index < 0 || !nodeIndex.madd(id, static_cast<uintptr_t>(index))) return -1;
    return index;
}

int DependencyGraph::Walk(DictionaryClass* dictionary, int32_t id, const MFileClass& idReferences, EnvStoreClass* env)
{
    if (!nodeIndex.mok()) return 0;
    const int64_t root = AddNode(dictionary, id, &idReferences);
    if (root < 0 || stack.madd(WalkFrame{static_cast<uint32_t>(root), 0}) < 0) return 0;
    bool logged = false;
    while (stack.count > 0) {
        WalkFrame& top = stack[stack.count - 1];
        const uint32_t at = top.node;
        if (top.next == nodes[at].count) {
            nodes[at].mark = NODE_DONE;
            if (finished.madd(at) < 0) return 0;
            stack.count -= 1;
            stack.store->mtruncate(stack.count * static_cast<uint32_t>(sizeof(WalkFrame)));
            continue;
        }
        const uint32_t k = nodes[at].first + top.next++;
        const int32_t child = static_cast<int32_t>(ReadU32(references, k));
        uintptr_t known = 0;
        if (nodeIndex.mfind(child, &known)) {
            const uint32_t index = static_cast<uint32_t>(known);
            if (nodes[index].mark == NODE_OPEN) {
                // A reference back to a character on the walk's path.
                WriteU32(references, k, kCutReference);
                if (env && !logged)
                    env->Log(2, -1, kDictionaryCycleCode,
                             u"Character %i refers back to character %i, which holds it: the "
                             u"reference cycle is cut",
                             nodes[at].id, child);
                logged = true;
            } else {
                WriteU32(references, k, index);
            }
            continue;
        }
        const int64_t index = AddNode(dictionary, child, nullptr);
        if (index < 0) return 0;
        WriteU32(references, k, static_cast<uint32_t>(index));
        if (stack.madd(WalkFrame{static_cast<uint32_t>(index), 0}) < 0) return 0;
    }
    return 1;
}

void DependencyGraph::Level()
{
    // Post-order read backwards puts every character before all that it
    // references (the references back are cut).
    for (uint32_t i = finished.count; i > 0; --i) {
        const DependencyNode& node = nodes[finished[i - 1]];
        for (uint32_t k = 0; k < node.count; ++k) {
            const uint32_t to = Reference(node, k);
            if (to == kCutReference) continue;
            if (nodes[to].level < node.level + 1) nodes[to].level = node.level + 1;
        }
    }
    for (uint32_t i = 0; i < nodes.count; ++i) nodes[i].mark = kNoLevel;
}

int DependencyGraph::List(MFileClass* idList)
{
    // order: node indexes, level after level.
    MVector<uint32_t> order(256, 512, 2.0f);
    if (order.madd(0) < 0) return 0;
    uint32_t begin = 0;
    for (uint32_t level = 0; begin < order.count; ++level) {
        const uint32_t end = order.count;
        // The next level: the references from this level, in order, to
        // characters whose longest path ends there, each kept at its last
        // reference. They are appended from the last reference back, then
        // turned round.
        const uint32_t start = order.count;
        for (uint32_t i = end; i > begin; --i) {
            const DependencyNode& node = nodes[order[i - 1]];
            for (uint32_t k = node.count; k > 0; --k) {
                const uint32_t to = Reference(node, k - 1);
                if (to == kCutReference || nodes[to].level != level + 1 || nodes[to].mark == level + 1) continue;
                nodes[to].mark = level + 1;
                if (order.madd(to) < 0) return 0;
            }
        }
        for (uint32_t a = start, b = order.count; a + 1 < b; ++a, --b) {
            const uint32_t swap = order[a];
            order[a] = order[b - 1];
            order[b - 1] = swap;
        }
        begin = end;
    }
    const uint32_t mark = idList->position;
    for (uint32_t i = 0; i < order.count; ++i) {
        const int32_t id = nodes[order[i]].id;
        if (idList->mwrite(&id, 4) != 4) {
            idList->mtruncate(mark);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int DictionaryClass::CollectDependencies(int32_t id, MFileClass* idList)
{
    if (!idList) return 0;
    // Most characters (plain shapes, texts) reference nothing: the list is
    // the id alone, and the walk's tables are not needed.
    MFileClass& references = listedIds;
    references.mclear();
    DictionaryEntry* first = FindById(id);
    if (first && first->object) first->object->CollectIds(&references);
    if (references.position == 0) return idList->mwrite(&id, 4) == 4 ? 1 : 0;
    // A text references its font alone, which references nothing: the list
    // is the two ids (what the walk gives for them).
    if (references.position == 4) {
        int32_t only = 0;
        std::memcpy(&only, references.mgetstartpointer(), 4);
        DictionaryEntry* entry = only != id ? FindById(only) : nullptr;
        if (entry && entry->object) entry->object->CollectIds(&references);
        if (only != id && references.position == 4) {
            const int32_t pair[2] = {id, only};
            const uint32_t mark = idList->position;
            if (idList->mwrite(pair, 8) == 8) return 2;
            idList->mtruncate(mark);
            return 0;
        }
        references.mtruncate(4);
    }

    DependencyGraph graph;
    if (!graph.Walk(this, id, references, env)) return 0;
    graph.Level();
    const uint32_t before = idList->position;
    if (!graph.List(idList)) return 0;
    return static_cast<int>((idList->position - before) / 4);
}
