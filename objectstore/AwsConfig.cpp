/*
 * Gathers the store's settings from the environment and the two INI files, the first non-empty
 * source winning for each value. load() picks the profile first, since it names the sections to
 * read, then the keys, the region and the endpoint. Missing keys throw, a missing region has a
 * default, and the endpoint may stay empty.
 */
#include "objectstore/AwsConfig.h"

#include "exceptions/Exception.h"
#include "objectstore/IniFile.h"

#include <cstdlib>

namespace {

// An unset variable and an empty one give the same "", which firstOf() passes over.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string firstOf(std::initializer_list<std::string> values) {
    for (const std::string& value : values)
        if (!value.empty())
            return value;
    return {};
}

std::string awsFile(const char* variable, const char* name) {
    if (const std::string path = environment(variable); !path.empty())
        return path;
    return environment("HOME") + "/.aws/" + name;
}

} // namespace

namespace AwsConfig {

StoreSettings load(const std::string& endpoint) {
    const std::string profile = firstOf({environment("AWS_PROFILE"), "default"});
    const IniFile credentials =
        IniFile::read(awsFile("AWS_SHARED_CREDENTIALS_FILE", "credentials"));
    const IniFile config = IniFile::read(awsFile("AWS_CONFIG_FILE", "config"));
    // The config file names its sections "profile x", except "default".
    const std::string configSection = profile == "default" ? profile : "profile " + profile;
    // Looks up each name on its own, the credentials file before the config file.
    const auto fromProfile = [&](const std::string& name) {
        return firstOf({credentials.value(profile, name), config.value(configSection, name)});
    };
    StoreSettings settings;
    // The key's ID decides for all three values, so that a profile's secret or session token is
    // never paired with a key from the environment. With the ID set but no secret there, the check
    // below throws even if the profile is complete.
    if (!environment("AWS_ACCESS_KEY_ID").empty()) {
        settings.accessKey = environment("AWS_ACCESS_KEY_ID");
        settings.secretKey = environment("AWS_SECRET_ACCESS_KEY");
        settings.sessionToken = environment("AWS_SESSION_TOKEN");
    } else {
        settings.accessKey = fromProfile("aws_access_key_id");
        settings.secretKey = fromProfile("aws_secret_access_key");
        settings.sessionToken = fromProfile("aws_session_token");
    }
    if (settings.accessKey.empty() || settings.secretKey.empty())
        throw Exception("Aucune clé pour le stockage objet : donnez AWS_ACCESS_KEY_ID et "
                        "AWS_SECRET_ACCESS_KEY, ou un profil de ~/.aws/credentials (AWS_PROFILE)");
    settings.region = firstOf({environment("AWS_REGION"), environment("AWS_DEFAULT_REGION"),
                               config.value(configSection, "region"), "us-east-1"});
    // From the most specific to the most general: the caller's argument, the S3 variable, the one
    // for every service, then the profile.
    settings.endpoint =
        firstOf({endpoint, environment("AWS_ENDPOINT_URL_S3"), environment("AWS_ENDPOINT_URL"),
                 config.value(configSection, "endpoint_url")});
    return settings;
}

} // namespace AwsConfig
