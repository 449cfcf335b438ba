#include "window/form1.h"

void Form1::b_skip_back_Click() {}
void Form1::b_backward_Click() {}
void Form1::b_play_Click() {}
void Form1::b_forward_Click() {}
void Form1::b_skip_ahead_Click() {}
void Form1::radio_pspeed_slow_CheckedChanged() {}
void Form1::radio_pspeed_norm_CheckedChanged() {}
void Form1::radio_pspeed_fast_CheckedChanged() {}
void Form1::timer_Tick() {}
void Form1::trackBar_Scroll() {}
void Form1::trackBar_ValueChanged() {}
void Form1::checkBox_showorigin_CheckedChanged() {}
void Form1::cb_showboxarea_CheckedChanged() {}
void Form1::checkBox_showmarkers_CheckedChanged() {}
void Form1::cb_showroi_CheckedChanged() {}
void Form1::pictureBoxDone_MouseDown(int, int, Qt::MouseButton) {}
void Form1::pictureBoxDone_MouseMove(int, int, Qt::MouseButtons) {}
void Form1::pictureBoxDone_MouseUp(int, int, Qt::MouseButton) {}
void Form1::pictureBoxDone_MouseClick(int, int, Qt::MouseButton) {}
void Form1::pictureBoxDone_MouseLeave() {}
void Form1::showDisp() {}
void Form1::showTrackInfo() {}
void Form1::drawMarked(bool, int, int, cv::Scalar) {}
void Form1::drawTrackbarLine(cv::Mat&, velkor::ImageView*, int, cv::Scalar) {}
void Form1::DrawMatResizedC3(const cv::Mat&, velkor::ImageView*) {}
void Form1::DrawMatResizedC1(const cv::Mat&, velkor::ImageView*) {}
