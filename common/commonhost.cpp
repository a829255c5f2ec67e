/*
 * Keeps the registered host in one global slot that both free functions go through; the default
 * methods print null text as an empty line and use a thread_local pointer.
 */
#include "common/commonhost.h"

#include <cstdio>

namespace {
CHostSlot<ICommonHost> g_host;
thread_local void* t_handleMap = nullptr;
}  // namespace

void ICommonHost::ShowMessage(LPCTSTR text) { std::fprintf(stderr, "%s\n", text ? text : ""); }
void* ICommonHost::GetThreadHandleMap() { return t_handleMap; }
void ICommonHost::SetThreadHandleMap(void* map) { t_handleMap = map; }

ICommonHost& GetCommonHost() { return g_host.Get(); }
ICommonHost* SetCommonHost(ICommonHost* host) { return g_host.Set(host); }
