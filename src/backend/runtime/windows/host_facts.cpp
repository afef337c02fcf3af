#include "backend/runtime/host_facts.h"

// winsock2.h first: iphlpapi.h needs its types, and windows.h alone would pull in the
// old winsock.h that clashes with it.
#include <winsock2.h>

#include <iphlpapi.h>
#include <windows.h>

#include <map>
#include <vector>

namespace qa {

std::uint64_t primary_hardware_node() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buf.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                              reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc != NO_ERROR) return 0;
  std::map<std::string, std::uint64_t> by_name;  // ordered, so the pick is stable
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a != nullptr; a = a->Next) {
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->PhysicalAddressLength != 6) continue;
    std::uint64_t node = 0;
    for (int i = 0; i < 6; ++i) node = (node << 8) | a->PhysicalAddress[i];
    if (node != 0) by_name.emplace(a->AdapterName, node);
  }
  return by_name.empty() ? 0 : by_name.begin()->second;
}

std::optional<std::string> os_host_name() {
  wchar_t name[256];
  DWORD len = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &len) || len == 0) return std::nullopt;
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(len), out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace qa
