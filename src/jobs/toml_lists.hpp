// The lists of a TOML job counted in its text, before the text is parsed.
//
// A parser builds a node for every value it reads, and a TOML job of a few
// megabytes can hold millions of values (`times = [1,1,1,...]`, ten million
// [[wells]]): parsed first and refused afterwards, it takes seconds and
// gigabytes. So the text is walked once, without building anything, and a list
// longer than a job may have is refused with the reader's own message, naming
// the key, its line and the limit:
//
//   wells                500 wells   "wells: N wells, must be at most 500"
//   distribution.times   500 times   "distribution.times has N times, must have 1 to 500"
//   source.history       500 entries (100 for program 3), as the reader says it
//   any other list       500 entries "KEY has N entries, more than the 500 of the longest list of a job"
//   the whole file     10000 values  "more than 10000 values (at KEY): no job has as many"
//
// The walk knows TOML's strings, comments, arrays, inline tables and table
// headers. Text it does not understand is left to the parser, which says what
// is wrong with it: the walk only ever refuses lists it has counted.
#pragma once

#include <string>
#include <string_view>

#include "plumex/limits.hpp"

namespace plumex::jobs {

/// The longest list of a job: program 4's 500 history steps.
inline constexpr int MAXLISTENTRIES = maxHistory(4);
/// What a job evaluated in memory may hold (a job beyond a program's 10 wells,
/// 10 times or 251 x 251 x 80 nodes is one): wells, distribution times, nodes
/// along one axis, and grid values (nodes times distribution times, of each
/// species), a few hundred megabytes of results at most.
inline constexpr int MAXSITEWELLS = 500;
inline constexpr int MAXSITETIMES = 500;
inline constexpr int MAXSITEAXISNODES = 100001;
inline constexpr long long MAXSITEGRIDVALUES = 50'000'000;

/// Values in a TOML job's file, at most: a job has a few hundred, program 4's
/// longest some 1,600.
inline constexpr int MAXJOBVALUES = 10000;

/// Throws JobFileError ("FILE:LINE: message", status 1) for the first list of
/// `text` longer than the table above allows, or a text of more values.
void checkListLengths(std::string_view text, const std::string& file);

}  // namespace plumex::jobs
