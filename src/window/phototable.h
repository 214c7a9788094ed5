#pragma once

class DocumentWindow;
class PhotoTableModel;

// The model of the window's photo table; on first use it is made and attached to the table
// together with the row painter and the table's selection notices.
PhotoTableModel& photoTable(const DocumentWindow& window);
