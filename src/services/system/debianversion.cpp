/*
 * Orders two version strings by cutting each into epoch, upstream and revision and comparing these
 * in that order. The first difference decides, so a higher epoch wins whatever follows it.
 * Upstream and revision go through the same character walk, which needs no number conversion.
 */
#include "services/system/debianversion.h"

#include <string>

namespace Tillora::Services::System {

namespace {

struct Parts
{
    unsigned long long epoch = 0;
    std::string upstream;
    std::string revision;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Parts split(const QString &version)
{
    Parts p;
    std::string s = version.trimmed().toStdString();
    const std::size_t colon = s.find(':');
    if (colon != std::string::npos) {
        const std::string epoch = s.substr(0, colon);
        // At most 18 digits are accepted, which stoull can hold without throwing. Any other epoch
        // text counts as 0, but it is still cut off with its colon.
        bool allDigits = !epoch.empty() && epoch.size() < 19;
        for (char c : epoch)
            allDigits = allDigits && isDigit(c);
        if (allDigits)
            p.epoch = std::stoull(epoch);
        s = s.substr(colon + 1);
    }
    // The last hyphen splits, so "1.2-rc1-3" has upstream "1.2-rc1" and revision "3".
    const std::size_t hyphen = s.rfind('-');
    if (hyphen != std::string::npos) {
        p.upstream = s.substr(0, hyphen);
        p.revision = s.substr(hyphen + 1);
    } else {
        p.upstream = s;
    }
    return p;
}

// Digits and the end of the string weigh 0 and "~" weighs -1, which puts "1.0~rc1" before "1.0".
// Adding 256 moves other characters behind the letters.
int order(char c)
{
    if (isDigit(c))
        return 0;
    if (isAlpha(c))
        return static_cast<unsigned char>(c);
    if (c == '~')
        return -1;
    if (c)
        return static_cast<unsigned char>(c) + 256;
    return 0;
}

int compareFragment(const std::string &left, const std::string &right)
{
    const char *a = left.c_str();
    const char *b = right.c_str();
    while (*a || *b) {
        int firstDiff = 0;
        // Both pointers advance only over equal non-digits. A string that has ended weighs 0,
        // unlike any non-digit, so the loop returns before stepping past the end.
        while ((*a && !isDigit(*a)) || (*b && !isDigit(*b))) {
            const int ac = order(*a);
            const int bc = order(*b);
            if (ac != bc)
                return ac - bc;
            ++a;
            ++b;
        }
        while (*a == '0')
            ++a;
        while (*b == '0')
            ++b;
        // The longer digit run is the larger number, so the first difference counts only for equal
        // lengths. For "10" against "9" firstDiff is negative, but the digit left over in "10"
        // returns 1.
        while (isDigit(*a) && isDigit(*b)) {
            if (!firstDiff)
                firstDiff = *a - *b;
            ++a;
            ++b;
        }
        if (isDigit(*a))
            return 1;
        if (isDigit(*b))
            return -1;
        if (firstDiff)
            return firstDiff;
    }
    return 0;
}

} // namespace

int DebianVersion::compare(const QString &a, const QString &b)
{
    const Parts left = split(a);
    const Parts right = split(b);
    if (left.epoch != right.epoch)
        return left.epoch < right.epoch ? -1 : 1;
    const int upstream = compareFragment(left.upstream, right.upstream);
    if (upstream)
        return upstream;
    return compareFragment(left.revision, right.revision);
}

} // namespace Tillora::Services::System
