/*
 * Finds names by a plain substring test on folded copies of both sides, so the names returned keep
 * their own spelling.
 */
#include "ZoneFilter.h"

#include <algorithm>

namespace {

std::string Folded(std::string text)
{
    // Only ASCII letters are folded; other bytes pass unchanged.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == ' ')
            c = '_';
    }
    return text;
}

} // namespace

std::vector<std::string> MatchingZones(const std::vector<std::string>& zones,
                                       const std::string& filter)
{
    const std::string wanted = Folded(filter);
    std::vector<std::string> found;
    std::copy_if(zones.begin(), zones.end(), std::back_inserter(found),
                 [&wanted](const std::string& zone) {
                     // An empty string is found at position 0 of each name.
                     return Folded(zone).find(wanted) != std::string::npos;
                 });
    return found;
}
