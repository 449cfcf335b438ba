#include "window/form1.h"

#include <QCloseEvent>

void Form1::b_track_exec_Click() {}
void Form1::bgworker_tracking_DoWork() {}
void Form1::bgworker_tracking_ProgressChanged(int) {}
void Form1::bgworker_tracking_RunWorkerCompleted() {}
void Form1::b_debug_Click() {}
void Form1::closeEvent(QCloseEvent* event) { event->accept(); }
bool Form1::refuseWhileTracking() { return false; }
void Form1::markCorrectionPress(int, int, Qt::MouseButton) {}
