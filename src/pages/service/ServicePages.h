#pragma once
// The administrator's service tools for one transmitter, registered under their menu commands.
class CPageCatalog;

void RegisterServicePages(CPageCatalog& catalog);
