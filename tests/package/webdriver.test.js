// The example product's own WebDriver test, run by kivo_add_webdriver_test
// against the product built from the installed package.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { session, By, until } = require("kivo-webdriver");

test("the page greets through the bound Greeter", async () => {
  const driver = await session();
  try {
    // The page greets once by itself when it loads...
    await driver.wait(until.titleIs("Hello, package"), 15000);
    // ...and again for the name a user types.
    const name = await driver.findElement(By.id("name"));
    await name.clear();
    await name.sendKeys("webdriver");
    await driver.findElement(By.id("greet")).click();
    const greeting = await driver.findElement(By.id("greeting"));
    await driver.wait(until.elementTextIs(greeting, "Hello, webdriver"), 5000);
    assert.equal(await driver.getTitle(), "Hello, webdriver");
  } finally {
    await driver.quit();
  }
});
