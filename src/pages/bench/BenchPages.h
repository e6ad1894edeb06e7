#pragma once
// The bench tools of the administrator's Search menu: "Chamber Controller" and "Mod Bus".
class CPageCatalog;

void RegisterBenchPages(CPageCatalog& catalog);
