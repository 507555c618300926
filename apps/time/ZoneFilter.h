// Which zones a search for a part of their name finds.
#pragma once

#include <string>
#include <vector>

// The zones whose name holds `filter`, in their order: letters of either case alike, a space
// alike an underscore ("new york" finds "America/New_York"). An empty filter finds all.
std::vector<std::string> MatchingZones(const std::vector<std::string>& zones,
                                       const std::string& filter);
