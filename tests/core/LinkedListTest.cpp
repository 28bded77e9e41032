/*
 * Checks an intrusive doubly linked list through nodes that carry a one-letter name, so a whole
 * list reads as a short string. Forwards and Backwards follow the two link directions separately;
 * comparing both catches a node whose next link is right but whose previous link is not. Linked
 * nodes are locals declared ahead of their list, so the list is destroyed while they still exist.
 */
#include "core/LinkedList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Item : LinkedNode {
    explicit Item(char n, std::string* log = nullptr) : name(n), destroyedLog(log) {}
    // Appends the name to a log shared between items, so its text shows both which nodes were told
    // and in which order.
    void OnListDestroyed() override
    {
        if (destroyedLog) *destroyedLog += name;
    }
    char name;
    std::string* destroyedLog;
};

// The names from first to last, walked forwards, and from last to first, walked backwards.
std::string Forwards(const LinkedList& list)
{
    std::string names;
    for (LinkedNode* n = list.GetFirst(); n; n = n->GetNext()) names += static_cast<Item*>(n)->name;
    return names;
}

std::string Backwards(const LinkedList& list)
{
    std::string names;
    for (LinkedNode* n = list.GetLast(); n; n = n->GetPrev()) names += static_cast<Item*>(n)->name;
    return names;
}

// A null node gives '-', so a removal that returns nothing shows as a mismatch instead of a crash.
char Name(LinkedNode* node) { return node ? static_cast<Item*>(node)->name : '-'; }

} // namespace

TEST(LinkedList, EmptyListHasNoEndsAndRemovesNothing)
{
    Item a('a');
    LinkedList list;
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetLast(), nullptr);
    EXPECT_EQ(list.RemoveFirst(), nullptr);
    EXPECT_EQ(list.RemoveLast(), nullptr);
    list.AddTail(&a);
    EXPECT_EQ(Forwards(list), "a");
    list.RemoveFirst();
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetLast(), nullptr);
}

TEST(LinkedList, NodesLinkWhereAskedAndEndsHideTheSentinels)
{
    Item a('a'), b('b'), c('c'), d('d'), e('e');
    LinkedList list;
    list.AddHead(&a);
    list.AddHead(&b);
    list.AddTail(&c);
    EXPECT_EQ(Forwards(list), "bac");
    EXPECT_EQ(Backwards(list), "cab");
    EXPECT_EQ(c.GetNext(), nullptr);
    EXPECT_EQ(b.GetPrev(), nullptr);

    // From "bac", d goes in front of a and e behind c, which makes "bdace"; c was the last node,
    // so e must also become the new end.
    d.AddBefore(&a);
    e.AddBehind(&c);
    EXPECT_EQ(Forwards(list), "bdace");
    EXPECT_EQ(Backwards(list), "ecadb");
    EXPECT_TRUE(d.IsLinked());

    a.Remove();
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(a.GetNext(), nullptr);
    EXPECT_EQ(a.GetPrev(), nullptr);
    EXPECT_EQ(Name(list.RemoveFirst()), 'b');
    EXPECT_EQ(Name(list.RemoveLast()), 'e');
    EXPECT_EQ(Forwards(list), "dc");
}

TEST(LinkedList, RemovedNodeCanBeLinkedAgainInAnyList)
{
    Item a('a'), b('b');
    LinkedList first, second;
    first.AddTail(&a);
    first.AddTail(&b);
    a.Remove();
    first.AddTail(&a);
    EXPECT_EQ(Forwards(first), "ba");
    b.Remove();
    second.AddHead(&b);
    EXPECT_EQ(Forwards(first), "a");
    EXPECT_EQ(Forwards(second), "b");
}

TEST(LinkedList, DestructionUnlinksRemainingNodesFirstToLastWithoutFreeingThem)
{
    std::string log;
    Item a('a', &log), b('b', &log), c('c', &log);
    {
        LinkedList list;
        list.AddTail(&a);
        list.AddTail(&b);
        list.AddTail(&c);
    }
    EXPECT_EQ(log, "abc");
    // The items outlive the list's block, so their state can still be read here.
    for (const Item* item : {&a, &b, &c}) EXPECT_FALSE(item->IsLinked());
}

TEST(LinkedList, CopyOfALinkedNodeStartsUnlinked)
{
    Item a('a');
    LinkedList list;
    list.AddTail(&a);
    // A copy that took over the links would claim neighbours that do not point back to it.
    Item copy(a);
    EXPECT_FALSE(copy.IsLinked());
    copy = a;
    EXPECT_FALSE(copy.IsLinked());
    EXPECT_EQ(Forwards(list), "a");
}

TEST(LinkedListDeathTest, BrokenLinkingIsReportedAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* report;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"AddBefore: node already linked",
         [] {
             Item a('a');
             LinkedList list;
             list.AddTail(&a);
             list.AddTail(&a);
         }},
        {"AddBehind: node already linked",
         [] {
             Item a('a');
             LinkedList list;
             list.AddHead(&a);
             list.AddHead(&a);
         }},
        {"Remove: node is not linked", [] { Item('a').Remove(); }},
    };
    // The first two cases call AddTail and AddHead but expect reports naming AddBefore and
    // AddBehind, so the ends must go through those two. Each act runs in a child process, so one
    // death does not keep the loop from the next case.
    for (const Case& c : cases) EXPECT_DEATH(c.act(), c.report);
}
