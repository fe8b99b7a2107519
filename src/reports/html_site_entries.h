#pragma once
// The entries of the HTML site: an entry's anchor and heading, the fields of each kind
// of record as a list of terms, their references as links, and what refers to it.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/team_stable_records.h"
#include "database/wrestler_record.h"
#include "reports/html_site_shape.h"
#include "reports/packed_wrestlers.h"

namespace vex::html {

// The anchor and heading that open an entry, and the end that closes it.
void BeginEntry(std::string& out, Category kind, int64_t record, std::string_view name);
void EndEntry(std::string& out);

// A wrestler entry's fields, from its record as packed (an entry the file holds no
// record for shows every field empty).
void WrestlerEntry(std::string& out, const Site& site, const WrestlerRecord& w);
void MoveEntry(std::string& out, const Site& site, const MoveRecord& m);
void ManagerEntry(std::string& out, const Site& site, const ManagerRecord& g);
void DiveEntry(std::string& out, const Site& site, const DiveRecord& d);
// members: the wrestlers the members' names stand for (0: none has the name).
void TeamEntry(std::string& out, const Site& site, const TeamRecord& team, const std::array<int64_t, 2>& members);
void StableEntry(std::string& out, const Site& site, const StableRecord& stable);

// What refers to a record, after its own fields: each kind of user a field of links,
// left out when there is none.
void UsedByFields(std::string& out, const Site& site, Category kind, int64_t record);

}  // namespace vex::html
