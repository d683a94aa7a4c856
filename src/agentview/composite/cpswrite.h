// Writing the composite data file: the tables in the file's byte form, and a small
// text description of lists and records read into tables (the maintainer tool and
// the tests make their files from it). Any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "agentview/composite/cpsdata.h"

// An empty table of `groups` groups.
CpsDataTables CpsDataNew(uint32_t groups);
void CpsDataSetList(CpsDataTables* t, uint32_t group, uint32_t profession, uint32_t kind,
                    const std::vector<uint16_t>& ids);
// Sets record `id` (growing the record array with empty records); the header's field
// bits follow the non-zero fields.
void CpsDataSetRecord(CpsDataTables* t, uint32_t id, uint32_t header, const uint32_t fields[CpsRecordFields]);
uint32_t CpsRecordHeader(uint32_t compositeClass, uint32_t profession, uint32_t flags);
std::vector<uint8_t> CpsDataWrite(const CpsDataTables& t);

// Lines: "groups N"; "list GROUP PROFESSION KIND ID..."; "record ID CLASS PROFESSION
// FLAGS F0 .. F10" (numbers decimal or 0x hex; '#' starts a comment). False with a
// message naming the line for anything else.
bool CpsDataFromText(const std::string& text, CpsDataTables* out, std::string* error);
