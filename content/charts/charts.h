// The Charts section of the issue, counted from the readers' votes.
//
// chartsDir holds three editable sources (their format is described at the top of each):
//   rules.txt     the rules page, written by hand; a line "<<points>>" becomes the points table
//                 and "<<voters>>" / "<<countries>>" inside a line become the counts;
//   votes.txt     every voter ("voter: Handle / Group / NO") and their ranked picks per chart;
//   previous.txt  the positions of the last count, which the movement marks compare with.
//
// entries gets the fourteen Charts entries in list order: 0 the rules page (1 page), 1 the top
// demos (4 pages), 2-12 eleven one-page charts, 13 the voters' list (3 pages). Each page is up to
// 20 UTF-8 lines of at most 68 characters, every character in code page 437. On a malformed source
// the result is false and d gets every fault found, each at its file and line: a
// bad line is reported and skipped, and the three sources are all read whatever the others hold.
#pragma once
#include <string>
#include <vector>

#include "content/diagnostics.h"

bool buildCharts(const std::string& chartsDir, std::vector<std::vector<std::vector<std::string>>>& entries, Diagnostics& d);
