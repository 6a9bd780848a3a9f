// Page stepping: Up and Down in the page viewer open the previous or next entry of the list the
// open text was chosen from, behind a fade of the page colours, and move that list's cursor row
// with them. The guards compare firstPage (not the row) with the list's bounds: only a list's
// first entry has firstPage 0 and only its last has firstPage >= stepLimit.
#pragma once

void stepPageForward();
void stepPageBack();
