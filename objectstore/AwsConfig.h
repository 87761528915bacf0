#pragma once

#include "objectstore/StoreSettings.h"

#include <string>

// The settings of an object store by the conventions of AWS's own tools, so
// that what a user has set up for them serves here: AWS_ACCESS_KEY_ID,
// AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN, or the profile AWS_PROFILE
// ("default") of ~/.aws/credentials and ~/.aws/config (AWS_SHARED_CREDENTIALS_FILE,
// AWS_CONFIG_FILE); the region from AWS_REGION, AWS_DEFAULT_REGION or the
// profile; the endpoint from `endpoint`, AWS_ENDPOINT_URL or the profile's
// endpoint_url.
namespace AwsConfig {

// Throws Exception when no key is found anywhere.
StoreSettings load(const std::string& endpoint = {});

} // namespace AwsConfig
