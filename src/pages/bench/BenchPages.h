#pragma once
// The bench tools of the administrator's Search menu: "Chamber Controller", "Mod Bus" and
// "Remote Control".
class CPageCatalog;

void RegisterBenchPages(CPageCatalog& catalog);
