#pragma once

class QTableView;

// Grows the rows of a table view to fit their wrapped text, but only the rows in sight, as
// they come into sight: a long conversation then costs no more to show than a short one.
// Rows out of sight keep the view's default row height. For views whose row header is hidden.
// Call it once the view has its model.
void fitRowsInSight(QTableView& view);
