/*
 * Turns a Timer into a StartTransientUnit call on the user's systemd, and stops such a timer by
 * name. startTimer checks the time first, then builds one parameter tuple that holds the timer
 * unit and, as an auxiliary unit, the service it triggers; systemd pairs the two because they
 * differ only in their suffix. Both calls go through one shared SessionService, and their
 * callbacks do nothing with a null client. Failed calls are logged, except where the error means
 * that the wanted state is there already.
 */
#include "SystemdTimers.h"

#include "SessionService.h"

#include <host/Log.h>

#include <cctype>
#include <ctime>

namespace host::systemd {

namespace {

const char SERVICE[] = "org.freedesktop.systemd1";
const char OBJECT_PATH[] = "/org/freedesktop/systemd1";
const char MANAGER[] = "org.freedesktop.systemd1.Manager";
const char UNIT_EXISTS[] = "org.freedesktop.systemd1.UnitExists";
const char NO_SUCH_UNIT[] = "org.freedesktop.systemd1.NoSuchUnit";
// Without it the timer may elapse up to a minute late, so that the system wakes less often.
const uint64_t ACCURACY_MICROS = 1000000;

// Never destroyed: its connection ends with the process.
dbus::SessionService& userSystemd() {
  static auto* service =
      new dbus::SessionService(SERVICE, dbus::ServiceClient::Activation::NONE, "user timers",
                               "what they would run waits for the next start");
  return *service;
}

bool isRemoteError(const GError* error, const char* name) {
  // A null error, or one raised on this side such as a timeout, matches no name, so the callers
  // log it as a real failure.
  if (!error || !g_dbus_error_is_remote_error(error)) return false;
  gchar* remote = g_dbus_error_get_remote_error(error);
  const bool same = remote && std::string(remote) == name;
  g_free(remote);
  return same;
}

// The times a calendar time of systemd's can name: its calendar takes the years 1970 to 2199.
const int64_t LATEST_CALENDAR_MICROS = 7258118399LL * 1000000;  // 2199-12-31 23:59:59 UTC

bool isCalendarTime(int64_t micros) {
  return micros >= 0 && micros <= LATEST_CALENDAR_MICROS;
}

// A calendar time of systemd's at the first whole second not before micros, in UTC.
std::string calendarTime(int64_t micros) {
  // Rounds up, so that the timer never elapses early: 1500000 gives second 2, and 2000000 stays at
  // second 2. The latest time accepted is a whole second, so rounding cannot carry a time past the
  // year 2199.
  const time_t seconds = time_t(micros / 1000000 + (micros % 1000000 > 0 ? 1 : 0));
  tm utc;
  gmtime_r(&seconds, &utc);
  char text[64];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// The result is a floating reference, which the builder or tuple it is put into takes over. With
// the type given up front, an empty list still makes a valid empty array.
GVariant* strings(const std::vector<std::string>& texts) {
  GVariantBuilder array;
  g_variant_builder_init(&array, G_VARIANT_TYPE("as"));
  for (const std::string& text : texts) g_variant_builder_add(&array, "s", text.c_str());
  return g_variant_builder_end(&array);
}

// An ExecStartEx-like property: (path, argv, flags). Without "no-env-expand" systemd would replace
// $NAME, ${NAME} and $$ in the arguments; a failure is not ignored.
GVariant* execProperty(const std::vector<std::string>& command) {
  GVariantBuilder exec;
  g_variant_builder_init(&exec, G_VARIANT_TYPE("a(sasas)"));
  // The path goes in twice, as the program to run and as the first element of its argv. The
  // command must therefore not be empty.
  g_variant_builder_add(&exec, "(s@as@as)", command.front().c_str(), strings(command),
                        strings({"no-env-expand"}));
  return g_variant_builder_end(&exec);
}

GVariant* timerProperties(const Timer& timer) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a(sv)"));
  g_variant_builder_add(&properties, "(sv)", "Description", g_variant_new_string(timer.description.c_str()));
  g_variant_builder_add(&properties, "(sv)", "OnCalendar",
                        g_variant_new_string(calendarTime(timer.time).c_str()));
  g_variant_builder_add(&properties, "(sv)", "AccuracyUSec", g_variant_new_uint64(ACCURACY_MICROS));
  // Unloaded once elapsed.
  g_variant_builder_add(&properties, "(sv)", "RemainAfterElapse", g_variant_new_boolean(FALSE));
  return g_variant_builder_end(&properties);
}

// The timer's service, as an auxiliary unit: (name, properties).
GVariant* serviceUnit(const Timer& timer) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a(sv)"));
  g_variant_builder_add(&properties, "(sv)", "Description", g_variant_new_string(timer.description.c_str()));
  // The follow-up runs once the command ended well.
  g_variant_builder_add(&properties, "(sv)", "Type", g_variant_new_string("oneshot"));
  g_variant_builder_add(&properties, "(sv)", "ExecStartEx", execProperty(timer.command));
  // Without a follow-up the property is left out, since execProperty needs at least a program.
  if (!timer.followUp.empty())
    g_variant_builder_add(&properties, "(sv)", "ExecStartPostEx", execProperty(timer.followUp));
  g_variant_builder_add(&properties, "(sv)", "Environment", strings(timer.environment));
  // Unloaded once it ended, however it ended.
  g_variant_builder_add(&properties, "(sv)", "CollectMode", g_variant_new_string("inactive-or-failed"));
  const std::string name = timer.name + ".service";
  return g_variant_new("(s@a(sv))", name.c_str(), g_variant_builder_end(&properties));
}

GVariant* startParameters(const Timer& timer) {
  const std::string name = timer.name + ".timer";
  GVariantBuilder auxiliary;
  g_variant_builder_init(&auxiliary, G_VARIANT_TYPE("a(sa(sv))"));
  g_variant_builder_add_value(&auxiliary, serviceUnit(timer));
  // In mode "fail" systemd refuses the start rather than replace a conflicting job that is queued.
  // g_variant_new ends the auxiliary builder and takes its contents, so it is not ended here.
  return g_variant_new("(ss@a(sv)a(sa(sv)))", name.c_str(), "fail", timerProperties(timer), &auxiliary);
}

}  // namespace

void startTimer(const Timer& timer) {
  if (!isCalendarTime(timer.time)) {
    log("user timers: %s not started (its time lies outside the years 1970 to 2199 that a timer takes); "
        "what it would run waits for a later start",
        timer.name.c_str());
    return;
  }
  // The floating parameters become a reference held by the callback, which keeps them valid even
  // if it runs after startTimer has returned. It is released at the callback's end with or without
  // a client, so the callback has to run exactly once.
  userSystemd().use([parameters = g_variant_ref_sink(startParameters(timer)),
                     name = timer.name](dbus::ServiceClient* systemd) {
    if (systemd) {
      systemd->call(OBJECT_PATH, MANAGER, "StartTransientUnit", g_variant_ref(parameters), "(o)",
                    [name](GVariant* reply, const GError* error) {
                      if (!reply && !isRemoteError(error, UNIT_EXISTS))
                        log("user timers: %s not started (%s); what it would run waits for the next start",
                            name.c_str(), dbus::reason(error).c_str());
                    });
    }
    g_variant_unref(parameters);
  });
}

void stopTimer(const std::string& name) {
  userSystemd().use([name](dbus::ServiceClient* systemd) {
    if (!systemd) return;
    // Only the timer is stopped: a service it has already started runs on. NoSuchUnit goes
    // unlogged because the timer is gone, as wanted.
    systemd->call(OBJECT_PATH, MANAGER, "StopUnit",
                  g_variant_new("(ss)", (name + ".timer").c_str(), "replace"), "(o)",
                  [name](GVariant* reply, const GError* error) {
                    if (!reply && !isRemoteError(error, NO_SUCH_UNIT))
                      log("user timers: %s not stopped (%s)", name.c_str(), dbus::reason(error).c_str());
                  });
  });
}

std::string unitNamePart(const std::string& text) {
  std::string part;
  // The bytes are read as unsigned because isalnum is undefined for negative values. Different
  // texts may end up alike: "a.b" and "a_b" both give "a_b".
  for (const unsigned char c : text) part += std::isalnum(c) || c == '-' ? char(c) : '_';
  return part;
}

}  // namespace host::systemd
