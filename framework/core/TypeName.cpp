/*
 * Turns a type's runtime name into readable text with a uniform spelling. The name is demangled
 * first, then normalised in one left-to-right pass that copies characters while adding class or
 * struct keywords, adjusting blanks and dropping number suffixes. Several of the spacing checks
 * look at the end of the output built so far, so their order matters.
 */
#include "framework/core/TypeName.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace Corvane::_intr
{

namespace
{

bool isIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

// Words that begin a type which is not a class.
bool isBuiltinWord(const char* p, std::size_t n)
{
    static const char* const words[] = {
        "unsigned", "signed", "int",     "char",     "wchar_t",  "short",    "long",     "bool",  "void",
        "float",    "double", "char8_t", "char16_t", "char32_t", "__int128", "decltype", "const", "volatile"};
    for (const char* w : words)
        if (std::strlen(w) == n && std::memcmp(w, p, n) == 0)
            return true;
    return false;
}

// The framework's types declared with the struct keyword; every other class name is written "class ".
bool isStructName(const char* p, std::size_t n)
{
    static const char* const structs[] = {"Corvane::AvlTreeNodeTraits", "Corvane::CFTraits"};
    for (const char* name : structs)
        if (std::strlen(name) == n && std::memcmp(name, p, n) == 0)
            return true;
    return false;
}

// Matches whole words only, so a name ending in myconst doesn't count. The equal-size test comes
// first because the index of the preceding character would otherwise wrap below zero.
bool endsWithWord(const std::string& s, const char* word)
{
    const std::size_t n = std::strlen(word);
    return s.size() >= n && s.compare(s.size() - n, n, word) == 0 &&
           (s.size() == n || !isIdentChar(s[s.size() - n - 1]));
}

// A cv-qualifier at the end of a template argument is followed by a blank.
bool endsWithQualifier(const std::string& s)
{
    return endsWithWord(s, "const") || endsWithWord(s, "volatile");
}

} // namespace

// A null name gives an empty string. For example, Ns::List<int, 20ul> becomes class
// Ns::List<int,20>: the blank after the comma is skipped at the argument's start, and the suffix
// is dropped.
std::string normaliseTypeName(const char* s)
{
    std::string out;
    if (!s)
        return out;
    bool typeStart = true; // at the start of the name or of a template argument
    for (const char* p = s; *p;)
    {
        char c = *p;
        if (typeStart)
        {
            while (*p == ' ')
                ++p;
            c = *p;
            if (!c)
                break;
            const bool anon = std::strncmp(p, "(anonymous namespace)", 21) == 0;
            if (anon || isIdentStart(c))
            {
                const char* e = p;
                while (isIdentChar(*e))
                    ++e;
                // The builtin test sees only the first word, so unsigned long counts as builtin;
                // the struct test needs the whole qualified name, which ends before any template
                // arguments.
                const char* q = e;
                while (isIdentChar(*q) || *q == ':')
                    ++q;
                if (!anon && isStructName(p, static_cast<std::size_t>(q - p)))
                    out += "struct ";
                else if (anon || !isBuiltinWord(p, static_cast<std::size_t>(e - p)))
                    out += "class ";
            }
            // Nothing but blanks is consumed up to here: the next rounds copy the name itself, and
            // later words of the same argument get no keyword.
            typeStart = false;
            continue;
        }
        // Digits after an identifier character belong to a name such as char16_t and are copied
        // unchanged.
        if (c >= '0' && c <= '9' && (out.empty() || !isIdentChar(out.back())))
        {
            // A number argument: the digits without a suffix such as "ull".
            while (*p >= '0' && *p <= '9')
                out += *p++;
            const char* e = p;
            while (*e == 'u' || *e == 'U' || *e == 'l' || *e == 'L')
                ++e;
            if (!isIdentChar(*e))
                p = e;
            continue;
        }
        if ((c == '*' || c == '&') && !out.empty() && (isIdentChar(out.back()) || out.back() == '>'))
            out += ' '; // "class Corvane::IInterface *"
        if ((c == ',' || c == '>') && endsWithQualifier(out))
            out += ' '; // "wchar_t const ,"
        if (c == '<' || c == ',')
        {
            out += c;
            ++p;
            typeStart = true;
            continue;
        }
        if (c == '>')
        {
            // Nested closings are kept apart: >> becomes > >.
            if (!out.empty() && out.back() == '>')
                out += ' ';
            out += c;
            ++p;
            continue;
        }
        out += c;
        ++p;
    }
    return out;
}

std::string readableTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status != 0 || !demangled)
        return normaliseTypeName(type.name());
    std::string result;
    // The demangler's buffer comes from malloc, and normalising can throw while its string grows,
    // so both ways out must free it.
    try
    {
        result = normaliseTypeName(demangled);
    }
    catch (...)
    {
        std::free(demangled);
        throw;
    }
    std::free(demangled);
    return result;
}

} // namespace Corvane::_intr
