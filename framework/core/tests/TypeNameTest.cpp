// Readable type names for messages.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "framework/core/TypeName.h"

using namespace Corvane::_intr;

// Each class name, nested ones included, gets a keyword in front, while built-in types get none.
// The blank after a comma goes, a blank is put between two closing brackets and before a star, and
// integer arguments lose their suffix: 256ull becomes 256 and -5l becomes -5.
TEST(TypeNameTest, NormalisesDemangledNames)
{
    struct Case
    {
        const char* demangled;
        const char* expected;
    };
    // The last two rows fix the choice of keyword: a name ending in Traits is a struct, while
    // CFTraitsX, which goes on after that word, is a class.
    const Case cases[] = {
        {"Corvane::AutoArrayT<wchar_t, Corvane::StdAlloc>",
         "class Corvane::AutoArrayT<wchar_t,class Corvane::StdAlloc>"},
        {"Corvane::AutoArrayT<wchar_t, Corvane::SmallAlloc<256ull>>",
         "class Corvane::AutoArrayT<wchar_t,class Corvane::SmallAlloc<256> >"},
        {"Corvane::ArrayT<wchar_t, Corvane::FlatArray<wchar_t const, Corvane::StringCore<wchar_t> > >",
         "class Corvane::ArrayT<wchar_t,class Corvane::FlatArray<wchar_t const ,class "
         "Corvane::StringCore<wchar_t> > >"},
        {"Corvane::ArrayRef<wchar_t const>", "class Corvane::ArrayRef<wchar_t const >"},
        {"int", "int"},
        {"unsigned int", "unsigned int"},
        {"wchar_t const*", "wchar_t const *"},
        {"Corvane::LinkedList<Corvane::IInterface*, Corvane::StdFactory>",
         "class Corvane::LinkedList<class Corvane::IInterface *,class Corvane::StdFactory>"},
        {"Corvane::Box<int**>", "class Corvane::Box<int **>"},
        {"Corvane::Box<-5l, 7u>", "class Corvane::Box<-5,7>"},
        {"(anonymous namespace)::Local", "class (anonymous namespace)::Local"},
        {"Corvane::AvlTreeNode<Corvane::AvlTreeNodeTraits>",
         "class Corvane::AvlTreeNode<struct Corvane::AvlTreeNodeTraits>"},
        {"Corvane::CFTraitsX<Corvane::CFTraits>", "class Corvane::CFTraitsX<struct Corvane::CFTraits>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normaliseTypeName(c.demangled), c.expected) << c.demangled;
}

TEST(TypeNameTest, ReadsRunTimeTypes)
{
    // Starts from a type_info, so the result must have the same form whatever spelling the
    // compiler's own name uses.
    EXPECT_EQ(readableTypeName(typeid(std::bad_alloc)), "class std::bad_alloc");
    EXPECT_EQ(readableTypeName(typeid(wchar_t)), "wchar_t");
}
