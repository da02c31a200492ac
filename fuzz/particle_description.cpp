// Particle system descriptions: any bytes must read and check into a description or raise an engine
// exception.
#include <hgr/ParticleSystemDescription.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Ptr.h>
#include <lang/Throwable.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  io::ByteArrayInputStream in(data, static_cast<int>(size));
  in.setName("fuzz.txt");
  lang::Ptr<hgr::ParticleSystem::Description> description = new hgr::ParticleSystem::Description;
  try {
    description->read(&in);
    description->check("fuzz.txt");
  } catch (const lang::Throwable&) {
  }
  return 0;
}
