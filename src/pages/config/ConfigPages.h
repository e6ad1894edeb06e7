#pragma once
// Registers the configuration-file and calibration-record windows with the frame's command table.
class CPageCatalog;
void RegisterConfigPages(CPageCatalog& catalog);
