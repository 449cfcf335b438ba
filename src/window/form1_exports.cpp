#include "window/form1.h"

void Form1::b_saveresultdata_Click() {}
void Form1::b_result_to_clip_Click() {}
void Form1::b_saveparamfile_Click() {}
void Form1::cb_box_area_CheckedChanged() {}
void Form1::cb_roinum_area_CheckedChanged() {}
void Form1::cb_date_exp_CheckedChanged() {}
void Form1::tb_exp_date_Enter() {}
void Form1::tb_exp_date_Leave() {}
void Form1::b_savemarksonoriginal_Click() {}
void Form1::bgworker_writevideo_DoWork() {}
void Form1::bgworker_writevideo_ProgressChanged(int) {}
void Form1::bgworker_writevideo_RunWorkerCompleted() {}
void Form1::button1_Click() {}
