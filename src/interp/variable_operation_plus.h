#pragma once
// Event command 124 (EventRunner::cmdVariableOperationPlus) reads facts of the running game into
// variables. In test play a position outside the map is reported once per run; this arms the report
// again (the program start arms it).
void armOutOfMapWarning();
